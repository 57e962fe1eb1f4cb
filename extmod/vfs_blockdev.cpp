// Block devices: setting one up, and the adapter that gives an object written in Python the operations of
// a device. The adapter's context is the device record, which holds the object's bound methods.
#include "extmod/vfs_blockdev.h"

#include "extmod/vfs_system.h"
#include "py/objarray.h"
#include "py/runtime.h"

namespace {

using ioctl_op = hv_vfs_blockdev_ioctl_t;

hv_vfs_blockdev_t *python_dev(void *ctx) { return (hv_vfs_blockdev_t *)ctx; }

// A device's answer to readblocks/writeblocks: None or True success, False EIO, an int <= 0 passed back,
// a positive int EINVAL.
int result_of(hv_obj_t ret) {
    if (ret == hv_const_none || ret == hv_const_true) {
        return 0;
    }
    if (ret == hv_const_false) {
        return -HV_EIO;
    }
    hv_int_t v = hv_obj_get_int(ret);
    return v <= 0 ? (int)v : -HV_EINVAL;
}

// meth(block, a bytearray over the caller's `count` blocks).
int python_rw(hv_vfs_blockdev_t *self, const hv_obj_t *meth, uint32_t block, uint32_t count, void *buf) {
    hv_obj_t call[4] = {
        meth[0], meth[1], hv_obj_new_int_from_uint(block), hv_obj_new_bytearray_by_ref(count * self->block_size, buf)};
    return result_of(hv_call_method_n_kw(2, 0, call));
}

// ioctl(op, arg) of a device that has one.
hv_obj_t python_ioctl_call(hv_vfs_blockdev_t *self, ioctl_op op, uint32_t arg) {
    hv_obj_t call[4] = {
        self->u.ioctl[0], self->u.ioctl[1], hv_obj_new_small_int((hv_int_t)op), hv_obj_new_int_from_uint(arg)};
    return hv_call_method_n_kw(2, 0, call);
}

// A number the device told: None means it does not tell.
int python_number(hv_obj_t ret, uint32_t *value) {
    if (ret == hv_const_none) {
        return -HV_EOPNOTSUPP;
    }
    *value = (uint32_t)hv_obj_get_int(ret);
    return 0;
}

int python_read(void *ctx, uint8_t *buf, uint32_t block, uint32_t count) {
    hv_vfs_blockdev_t *self = python_dev(ctx);
    return python_rw(self, self->readblocks, block, count, buf);
}

int python_write(void *ctx, const uint8_t *buf, uint32_t block, uint32_t count) {
    hv_vfs_blockdev_t *self = python_dev(ctx);
    if (self->writeblocks[0] == HV_OBJ_NULL) {
        return -HV_EROFS;
    }
    return python_rw(self, self->writeblocks, block, count, (void *)buf);
}

// The answer of ioctl(3, 0) is not looked at.
int python_sync(void *ctx) {
    hv_vfs_blockdev_t *self = python_dev(ctx);
    if (self->flags & BLOCKDEV_HAS_IOCTL) {
        python_ioctl_call(self, ioctl_op::SYNC, 0);
        return 0;
    }
    if (self->u.old.sync[0] == HV_OBJ_NULL) {
        return -HV_EOPNOTSUPP;
    }
    hv_call_method_n_kw(0, 0, self->u.old.sync);
    return 0;
}

int python_count(void *ctx, uint32_t *blocks) {
    hv_vfs_blockdev_t *self = python_dev(ctx);
    if (self->flags & BLOCKDEV_HAS_IOCTL) {
        return python_number(python_ioctl_call(self, ioctl_op::BLOCK_COUNT, 0), blocks);
    }
    return python_number(hv_call_method_n_kw(0, 0, self->u.old.count), blocks);
}

int python_block_size(void *ctx, uint32_t *bytes) {
    hv_vfs_blockdev_t *self = python_dev(ctx);
    if (!(self->flags & BLOCKDEV_HAS_IOCTL)) {
        return -HV_EOPNOTSUPP;
    }
    return python_number(python_ioctl_call(self, ioctl_op::BLOCK_SIZE, 0), bytes);
}

int python_ioctl(void *ctx, ioctl_op op, uint32_t arg) {
    hv_vfs_blockdev_t *self = python_dev(ctx);
    if (!(self->flags & BLOCKDEV_HAS_IOCTL)) {
        return -HV_EOPNOTSUPP;
    }
    hv_obj_t ret = python_ioctl_call(self, op, arg);
    if (ret == hv_const_none) {
        return -HV_EOPNOTSUPP;
    }
    return hv_obj_is_small_int(ret) && hv_obj_small_int_value(ret) == 0 ? 0 : -HV_EIO;
}

const hv_vfs_blockdev_ops_t python_blockdev_ops = {
    python_read, python_write, python_sync, python_count, python_block_size, python_ioctl};

}  // namespace

void hv_vfs_blockdev_init(hv_vfs_blockdev_t *self, hv_obj_t bdev) {
    if (sdcardio_blockdev_init(self, bdev)) return;
    self->ops = &python_blockdev_ops;
    self->ctx = self;
    hv_load_method(bdev, HV_QSTR_readblocks, self->readblocks);
    hv_load_method_maybe(bdev, HV_QSTR_writeblocks, self->writeblocks);
    hv_load_method_maybe(bdev, HV_QSTR_ioctl, self->u.ioctl);
    if (self->u.ioctl[0] != HV_OBJ_NULL) {
        self->flags |= BLOCKDEV_HAS_IOCTL;
    } else {
        hv_load_method_maybe(bdev, HV_QSTR_sync, self->u.old.sync);
        hv_load_method(bdev, HV_QSTR_count, self->u.old.count);
    }
}

void hv_vfs_blockdev_init_native(hv_vfs_blockdev_t *self, const hv_vfs_blockdev_ops_t *ops, void *ctx) {
    self->flags |= BLOCKDEV_NATIVE | BLOCKDEV_HAS_IOCTL;
    self->ops = ops;
    self->ctx = ctx;
}
