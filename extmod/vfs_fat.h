// FAT volumes: the record behind `VfsFat` objects, and the glue between the FAT engine and block devices.
//
// A user mount (`fs_user_mount_t`, the `VfsFat` object) joins a block device (vfs_blockdev.h) and the FAT
// engine's volume; the volume's disk is the glue's operations with the record as their context, which is how
// the engine finds the device.
//
// Error conventions met here: the engine answers FRESULT, block devices 0 or a negative error number, the
// glue's disk operations DRESULT; the filesystem methods raise OSError with the number fresult_to_errno
// gives. Each conversion happens once, where the layers meet.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "extmod/vfs_blockdev.h"
#include "lib/fatfs/diskio.h"
#include "lib/fatfs/ff.h"
#include "py/obj.h"

struct pyb_file_obj_t;

// A mounted FAT volume (the `VfsFat` object).
typedef struct fs_user_mount_t {
    hv_obj_base_t base;
    hv_vfs_blockdev_t blockdev;
    FATFS fatfs;  // its disk is fat_vfs_disk_ops with this record as context
    uint8_t lock_count;
    // Over a device written in Python: a list of the files open on the volume, or null before the first.
    // It keeps them reachable, so that they are closed (which may call the device) by their program or
    // when the volume is unmounted, never by the collector, which cannot run Python code.
    hv_obj_t open_files;
    // The files open for writing on the volume, linked through their next_writer. Before the engine
    // writes anything else, they are synced: a sync puts the volume's writes in place, and so must find
    // every file's entry agreeing with the clusters the file has taken.
    struct pyb_file_obj_t *writers;
} fs_user_mount_t;

// The FAT engine's disk operations over a user mount's block device; their context is the fs_user_mount_t.
// They answer RES_PARERR for a null context.
extern const FF_DISK_OPS fat_vfs_disk_ops;
// Makes the mount's own block device the disk of its volume (before the volume is mounted or formatted).
inline void fat_vfs_attach_disk(fs_user_mount_t *vfs) {
    vfs->fatfs.disk = &fat_vfs_disk_ops;
    vfs->fatfs.drv = vfs;
}

extern const hv_obj_type_t hv_fat_vfs_type;

// The type's protocol record: the import check without going through Python calls.
typedef struct hv_vfs_proto_t {
    int (*import_stat)(void *self, const char *path);  // 0 missing, 1 directory, 2 file
} hv_vfs_proto_t;

// Engine result (0..19) to OSError number.
int fresult_to_errno(FRESULT res);
[[noreturn]] void hv_raise_fresult(FRESULT res);
