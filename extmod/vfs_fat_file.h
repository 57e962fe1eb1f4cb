// File objects of FAT volumes: binary `FileIO` and text `TextIOWrapper`, both streams.
#pragma once

#include "lib/fatfs/ff.h"
#include "py/obj.h"
#include "py/objfun.h"

typedef struct pyb_file_obj_t {
    hv_obj_base_t base;
    FIL fp;
} pyb_file_obj_t;

extern const hv_obj_type_t hv_type_vfs_fat_fileio;
extern const hv_obj_type_t hv_type_vfs_fat_textio;

// VfsFat.open(path, mode).
extern const hv_obj_fun_builtin_fixed_t fat_vfs_open_obj;
