// Block devices and FAT volumes: the records behind `VfsFat` objects.
//
// A block device is either native (C functions called with a context, for the internal flash and SD cards)
// or a Python object with readblocks/writeblocks and ioctl (or the old sync/count protocol). A user mount
// (`fs_user_mount_t`, the `VfsFat` object) joins a block device and the FAT engine's volume; the volume's
// drive handle points back at the record, which is how the engine's disk callbacks find the device.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "lib/fatfs/diskio.h"
#include "lib/fatfs/ff.h"
#include "py/obj.h"

// Block device flags.
enum : uint16_t {
    BLOCKDEV_NATIVE = 0x01,                  // read/write/ioctl are C functions
    BLOCKDEV_FROM_PYTHON = 0x02,             // made by the VfsFat constructor
    BLOCKDEV_HAS_IOCTL = 0x04,               // else the old sync/count protocol
    BLOCKDEV_NO_FILESYSTEM = 0x08,           // mounting found no FAT volume
    BLOCKDEV_USB_WRITABLE = 0x10,            // the USB host may write
    BLOCKDEV_CONCURRENT_PROTECTION = 0x20,   // only one of USB and Python may write
    BLOCKDEV_USB_LOCKED = 0x40,              // the USB host has claimed the device
    BLOCKDEV_IGNORE_PROTECTION = 0x80,       // the firmware itself may write regardless
};

// The C functions of a native device: 0 success, nonzero error; ioctl answers false when unsupported.
typedef uint32_t (*hv_vfs_native_read_t)(void *ctx, uint8_t *buf, uint32_t block, uint32_t count);
typedef uint32_t (*hv_vfs_native_write_t)(void *ctx, const uint8_t *buf, uint32_t block, uint32_t count);
typedef bool (*hv_vfs_native_ioctl_t)(void *ctx, size_t op, size_t arg, uint32_t *value);

typedef struct hv_vfs_blockdev_t {
    uint16_t flags;
    size_t block_size;
    // Python devices: bound method (function, self) then room for the arguments. Native devices: element 1
    // is the C context and element 2 the C function.
    hv_obj_t readblocks[5];
    hv_obj_t writeblocks[5];
    union {
        hv_obj_t ioctl[4];
        struct {
            hv_obj_t sync[2];
            hv_obj_t count[2];
        } old;
    } u;
} hv_vfs_blockdev_t;

// Loads the device's methods from `bdev` (readblocks required; writeblocks and ioctl optional).
void hv_vfs_blockdev_init(hv_vfs_blockdev_t *self, hv_obj_t bdev);
// Sets up a native device.
void hv_vfs_blockdev_init_native(hv_vfs_blockdev_t *self, void *ctx, hv_vfs_native_read_t read,
    hv_vfs_native_write_t write, hv_vfs_native_ioctl_t ioctl);
// 0 success, else a negative error number (-5 EIO, -22 EINVAL, -30 read-only device).
int hv_vfs_blockdev_read(hv_vfs_blockdev_t *self, size_t block_num, size_t num_blocks, uint8_t *buf);
int hv_vfs_blockdev_write(hv_vfs_blockdev_t *self, size_t block_num, size_t num_blocks, const uint8_t *buf);
// The device's answer to an ioctl operation (BLOCKDEV_IOCTL_*): an int, or None when unsupported.
hv_obj_t hv_vfs_blockdev_ioctl(hv_vfs_blockdev_t *self, uintptr_t cmd, uintptr_t arg);

// A mounted FAT volume (the `VfsFat` object).
typedef struct fs_user_mount_t {
    hv_obj_base_t base;
    hv_vfs_blockdev_t blockdev;
    FATFS fatfs;  // its disk is fat_vfs_disk_ops with this record as context
    uint8_t lock_count;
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
