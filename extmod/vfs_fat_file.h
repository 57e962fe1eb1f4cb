// File objects of FAT volumes: binary `FileIO` and text `TextIOWrapper`, both streams.
#pragma once

#include "extmod/vfs_fat.h"
#include "lib/fatfs/ff.h"
#include "py/obj.h"
#include "py/objfun.h"

typedef struct pyb_file_obj_t {
    hv_obj_base_t base;
    FIL fp;
    struct pyb_file_obj_t *next_writer;  // in its volume's list of writers while open for writing
} pyb_file_obj_t;

extern const hv_obj_type_t hv_type_vfs_fat_fileio;
extern const hv_obj_type_t hv_type_vfs_fat_textio;

// VfsFat.open(path, mode).
extern const hv_obj_fun_builtin_fixed_t fat_vfs_open_obj;

// Syncs every file open for writing on `vfs` but `except` (null for none); the first failure's result.
FRESULT fat_vfs_sync_writers(fs_user_mount_t *vfs, const pyb_file_obj_t *except);

// Closes every file still open on `vfs` (a volume over a Python device), all of them even when some fail;
// then raises the first failure (OSError, or what the device raised).
void fat_vfs_close_open_files(fs_user_mount_t *vfs);
