// Block devices: the disks beneath FAT volumes. A device is a table of operations and a context, as a
// driver is: the internal flash (supervisor/flash.h) and SD cards give their own operations; an object
// written in Python (readblocks, writeblocks and ioctl, or the old sync and count methods) is reached
// through the adapter of vfs_blockdev.cpp, which implements the same operations over its methods.
//
// Error convention of this layer: every operation answers 0 on success or a negative error number from
// py/hv_errno.h; an operation a device does not offer answers -HV_EOPNOTSUPP. Nothing here raises OSError
// (the FAT glue turns failures into engine results); an exception raised by a Python device's method
// passes through unchanged.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/hv_errno.h"
#include "py/obj.h"

// Block device flags.
enum : uint16_t {
    BLOCKDEV_NATIVE = 0x01,                 // the operations are a driver's, not a Python object's
    BLOCKDEV_FROM_PYTHON = 0x02,            // made by the VfsFat constructor
    BLOCKDEV_HAS_IOCTL = 0x04,              // else the old sync/count protocol
    BLOCKDEV_NO_FILESYSTEM = 0x08,          // mounting found no FAT volume
    BLOCKDEV_USB_WRITABLE = 0x10,           // the USB host may write
    BLOCKDEV_CONCURRENT_PROTECTION = 0x20,  // only one of USB and Python may write
    BLOCKDEV_USB_LOCKED = 0x40,             // the USB host has claimed the device
    BLOCKDEV_IGNORE_PROTECTION = 0x80,      // the firmware itself may write regardless
};

// The ioctl operations, numbered as a Python device's ioctl(op, arg) receives them.
enum class hv_vfs_blockdev_ioctl_t : uint8_t {
    INIT = 1,
    DEINIT = 2,
    SYNC = 3,
    BLOCK_COUNT = 4,
    BLOCK_SIZE = 5,
    BLOCK_ERASE = 6,
};

// Every operation is given the device's context. Blocks are counted in the device's block size.
typedef struct hv_vfs_blockdev_ops_t {
    // Reads `count` blocks from `block` on. 0; -HV_EIO the device failed, or the blocks run past its end.
    // A Python device's readblocks answers are passed on: any number <= 0 as it is, a positive one as
    // -HV_EINVAL, False as -HV_EIO.
    int (*read)(void *ctx, uint8_t *buf, uint32_t block, uint32_t count);
    // Writes `count` blocks from `block` on. 0; -HV_EIO; -HV_EROFS the device cannot be written (a Python
    // device without writeblocks). Python answers as for read.
    int (*write)(void *ctx, const uint8_t *buf, uint32_t block, uint32_t count);
    // Finishes pending writes. 0; -HV_EIO; -HV_EOPNOTSUPP nothing to finish (an old-protocol device
    // without sync).
    int (*sync)(void *ctx);
    // The number of blocks in *blocks. 0; -HV_EOPNOTSUPP the device does not tell.
    int (*count)(void *ctx, uint32_t *blocks);
    // The block size in bytes in *bytes. 0; -HV_EOPNOTSUPP the device does not tell (512 is assumed).
    int (*block_size)(void *ctx, uint32_t *bytes);
    // INIT, DEINIT and BLOCK_ERASE (`arg`: the block); the other operations have their own entries and
    // answer -HV_EOPNOTSUPP here. 0; -HV_EOPNOTSUPP not offered (a Python ioctl answering None);
    // -HV_EIO the device failed it (a Python ioctl answering anything but 0 or None).
    int (*ioctl)(void *ctx, hv_vfs_blockdev_ioctl_t op, uint32_t arg);
} hv_vfs_blockdev_ops_t;

typedef struct hv_vfs_blockdev_t {
    uint16_t flags;
    size_t block_size;
    const hv_vfs_blockdev_ops_t *ops;
    void *ctx;  // given to every operation: the driver's context, or this record for a Python device
    // A Python device's bound methods (function, self) as loaded at initialisation; null where it has none.
    hv_obj_t readblocks[2];
    hv_obj_t writeblocks[2];
    union {
        hv_obj_t ioctl[2];
        struct {
            hv_obj_t sync[2];
            hv_obj_t count[2];
        } old;
    } u;
} hv_vfs_blockdev_t;

// A Python device: loads its methods from `bdev` (readblocks required; writeblocks and ioctl optional; without
// ioctl, sync optional and count required); a missing required method raises AttributeError.
void hv_vfs_blockdev_init(hv_vfs_blockdev_t *self, hv_obj_t bdev);
// A device with a driver's operations.
void hv_vfs_blockdev_init_native(hv_vfs_blockdev_t *self, const hv_vfs_blockdev_ops_t *ops, void *ctx);

inline int hv_vfs_blockdev_read(hv_vfs_blockdev_t *self, uint32_t block_num, uint32_t num_blocks, uint8_t *buf) {
    return self->ops->read(self->ctx, buf, block_num, num_blocks);
}
inline int hv_vfs_blockdev_write(hv_vfs_blockdev_t *self, uint32_t block_num, uint32_t num_blocks, const uint8_t *buf) {
    return self->ops->write(self->ctx, buf, block_num, num_blocks);
}
inline int hv_vfs_blockdev_sync(hv_vfs_blockdev_t *self) { return self->ops->sync(self->ctx); }
inline int hv_vfs_blockdev_count(hv_vfs_blockdev_t *self, uint32_t *blocks) {
    return self->ops->count(self->ctx, blocks);
}
inline int hv_vfs_blockdev_block_size(hv_vfs_blockdev_t *self, uint32_t *bytes) {
    return self->ops->block_size(self->ctx, bytes);
}
inline int hv_vfs_blockdev_ioctl(hv_vfs_blockdev_t *self, hv_vfs_blockdev_ioctl_t op, uint32_t arg) {
    return self->ops->ioctl(self->ctx, op, arg);
}
