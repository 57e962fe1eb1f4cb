// Block devices: native C functions (internal flash, SD cards) or Python objects with readblocks,
// writeblocks and ioctl (or the old sync/count protocol).
#include <string.h>

#include "extmod/vfs_fat.h"
#include "py/objarray.h"
#include "py/runtime.h"

namespace {

// Gives the FAT layer one read, write and ioctl interface over native C devices and Python
// objects. An init function fills the record first; the BLOCKDEV_NATIVE and BLOCKDEV_HAS_IOCTL
// bits it sets then decide which branch each later call takes. Both kinds share the same slot
// arrays, so a slot's meaning depends on those flags. Reads and writes end as 0 or a negative
// error number.
constexpr int EIO_ = 5, EINVAL_ = 22, EROFS_ = 30;

// A device's answer to readblocks/writeblocks: None or True success, False EIO, an int <= 0 passed back,
// a positive int EINVAL.
int result_of(hv_obj_t ret) {
    if (ret == hv_const_none || ret == hv_const_true) {
        return 0;
    }
    if (ret == hv_const_false) {
        return -EIO_;
    }
    // An int of zero or less passes through, so -5 stays -5, while a stray 5 becomes -22.
    hv_int_t v = hv_obj_get_int(ret);
    return v <= 0 ? (int)v : -EINVAL_;
}

// Slots 0 and 1 hold the bound method, so the two arguments go into 2 and 3. The bytearray aliases
// `buf` without copying, which lets readblocks fill the caller's memory directly; 4 blocks of 512
// bytes give a 2048-byte view.
int python_rw(hv_vfs_blockdev_t *self, hv_obj_t *meth, size_t block_num, size_t num_blocks, void *buf) {
    meth[2] = hv_obj_new_int_from_uint(block_num);
    meth[3] = hv_obj_new_bytearray_by_ref(num_blocks * self->block_size, buf);
    hv_obj_t ret = hv_call_method_n_kw(2, 0, meth);
    meth[2] = meth[3] = HV_OBJ_NULL;  // drop the view of the caller's buffer
    return result_of(ret);
}

}  // namespace

void hv_vfs_blockdev_init(hv_vfs_blockdev_t *self, hv_obj_t bdev) {
    hv_load_method(bdev, HV_QSTR_readblocks, self->readblocks);
    hv_load_method_maybe(bdev, HV_QSTR_writeblocks, self->writeblocks);
    // Probed before the old protocol because ioctl and sync/count share a union; loading sync
    // overwrites these slots.
    hv_load_method_maybe(bdev, HV_QSTR_ioctl, self->u.ioctl);
    if (self->u.ioctl[0] != HV_OBJ_NULL) {
        self->flags |= BLOCKDEV_HAS_IOCTL;
    } else {
        hv_load_method_maybe(bdev, HV_QSTR_sync, self->u.old.sync);
        // Without ioctl, count is mandatory, whereas sync may be absent and is then skipped.
        hv_load_method(bdev, HV_QSTR_count, self->u.old.count);
    }
}

void hv_vfs_blockdev_init_native(hv_vfs_blockdev_t *self, void *ctx, hv_vfs_native_read_t read,
    hv_vfs_native_write_t write, hv_vfs_native_ioctl_t ioctl) {
    self->flags |= BLOCKDEV_NATIVE | BLOCKDEV_HAS_IOCTL;
    self->readblocks[1] = (hv_obj_t)ctx;
    self->readblocks[2] = (hv_obj_t)(void *)read;
    self->writeblocks[0] = HV_OBJ_SENTINEL;  // present
    self->writeblocks[1] = (hv_obj_t)ctx;
    // A null `write` makes the device read-only; the write path answers -30 for it.
    self->writeblocks[2] = write != nullptr ? (hv_obj_t)(void *)write : HV_OBJ_NULL;
    self->u.ioctl[1] = (hv_obj_t)ctx;
    self->u.ioctl[2] = (hv_obj_t)(void *)ioctl;
}

int hv_vfs_blockdev_read(hv_vfs_blockdev_t *self, size_t block_num, size_t num_blocks, uint8_t *buf) {
    if (self->flags & BLOCKDEV_NATIVE) {
        auto f = (hv_vfs_native_read_t)(void *)self->readblocks[2];
        return f((void *)self->readblocks[1], buf, block_num, num_blocks) == 0 ? 0 : -EIO_;
    }
    return python_rw(self, self->readblocks, block_num, num_blocks, buf);
}

int hv_vfs_blockdev_write(hv_vfs_blockdev_t *self, size_t block_num, size_t num_blocks, const uint8_t *buf) {
    if (self->flags & BLOCKDEV_NATIVE) {
        auto f = (hv_vfs_native_write_t)(void *)self->writeblocks[2];
        if (f == nullptr) {
            return -EROFS_;
        }
        return f((void *)self->writeblocks[1], buf, block_num, num_blocks) == 0 ? 0 : -EIO_;
    }
    // A Python object without writeblocks is read-only too, and slot 0 is how that shows.
    if (self->writeblocks[0] == HV_OBJ_NULL) {
        return -EROFS_;
    }
    return python_rw(self, self->writeblocks, block_num, num_blocks, (void *)buf);
}

hv_obj_t hv_vfs_blockdev_ioctl(hv_vfs_blockdev_t *self, uintptr_t cmd, uintptr_t arg) {
    if (self->flags & BLOCKDEV_HAS_IOCTL) {
        if (self->flags & BLOCKDEV_NATIVE) {
            auto f = (hv_vfs_native_ioctl_t)(void *)self->u.ioctl[2];
            uint32_t value = 0;
            // A false answer means the operation is unsupported, and `value` is then ignored.
            if (!f((void *)self->u.ioctl[1], cmd, arg, &value)) {
                return hv_const_none;
            }
            return hv_obj_new_int_from_uint(value);
        }
        self->u.ioctl[2] = hv_obj_new_small_int((hv_int_t)cmd);
        self->u.ioctl[3] = hv_obj_new_int_from_uint(arg);
        hv_obj_t ret = hv_call_method_n_kw(2, 0, self->u.ioctl);
        // Clearing the arguments keeps the record from holding references to them after the call.
        self->u.ioctl[2] = self->u.ioctl[3] = HV_OBJ_NULL;
        return ret;
    }
    // The old protocol: sync and count only.
    if (cmd == 3) {
        if (self->u.old.sync[0] != HV_OBJ_NULL) {
            hv_call_method_n_kw(0, 0, self->u.old.sync);
        }
        return hv_const_none;
    }
    if (cmd == 4) {
        return hv_call_method_n_kw(0, 0, self->u.old.count);
    }
    return hv_const_none;
}
