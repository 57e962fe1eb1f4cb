// The portable layer of the storage module.
#include "shared-module/storage/__init__.h"

#include <string.h>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/hv_errno.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "supervisor/filesystem.h"
#include "supervisor/flash.h"
#include "supervisor/port.h"
#include "supervisor/safe_mode.h"
#include "supervisor/shared/tick.h"

namespace {

hv_vfs_mount_t *&mount_table() { return *(hv_vfs_mount_t **)&HV_STATE_VM(vfs_mount_table); }

// The mount at exactly `path` (absolute), or null.
hv_vfs_mount_t *mount_at(const char *path) {
    size_t len = strlen(path);
    for (hv_vfs_mount_t *m = mount_table(); m != nullptr; m = m->next) {
        // Length and bytes must both match, so a mount at "/sd" is not found for "/sd/a" or "/s".
        if (m->len == len && memcmp(m->str, path, len) == 0) {
            return m;
        }
    }
    return nullptr;
}

const char *absolute(const char *path) {
    return hv_obj_str_get_str(common_hal_os_path_abspath(hv_obj_new_str(path, strlen(path))));
}

}  // namespace

void common_hal_storage_mount(hv_obj_t vfs_obj, const char *mount_path, bool readonly) {
    const char *abs = absolute(mount_path);
    size_t len = strlen(abs);
    hv_vfs_mount_t *record = m_new_obj(hv_vfs_mount_t);
    record->str = abs;
    record->len = len;
    record->obj = vfs_obj;
    record->next = nullptr;
    // Any mount point but "/" must be an existing directory.
    if (len != 1) {
        bool is_dir = false;
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            hv_obj_t st = common_hal_os_stat(hv_obj_new_str(abs, len));
            nlr_pop();
            is_dir = (hv_obj_get_int(hv_obj_subscr(st, hv_obj_new_small_int(0), HV_OBJ_SENTINEL)) & 0x4000) != 0;
        }
        if (!is_dir) {
            hv_raise_RuntimeError(HV_ERROR_TEXT("Mount point directory missing"));
        }
    }
    // Allowed over no mount, or (except at "/") over the mount at "/".
    const char *inside;
    hv_vfs_mount_t *covering = hv_vfs_lookup_path(abs, &inside);
    bool allowed = covering == HV_VFS_NONE || (len != 1 && covering != HV_VFS_ROOT && covering->len == 1);
    if (len == 1 && covering == HV_VFS_ROOT) {
        // "/" itself: allowed only while nothing is mounted there.
        allowed = true;
        for (hv_vfs_mount_t *m = mount_table(); m != nullptr; m = m->next) {
            if (m->len == 1) {
                allowed = false;
            }
        }
    }
    if (!allowed) {
        hv_raise_OSError(HV_EPERM);
    }
    hv_obj_t args[2] = {hv_obj_new_bool(readonly), hv_const_false};
    hv_vfs_proxy_call(record, HV_QSTR_mount, 2, args);
    if (hv_obj_is_type(vfs_obj, &hv_fat_vfs_type)) {
        fs_user_mount_t *vfs = (fs_user_mount_t *)HV_OBJ_TO_PTR(vfs_obj);
        filesystem_set_writable_by_usb(vfs, readonly);
        filesystem_set_concurrent_write_protection(vfs, true);
    }
    record->next = mount_table();
    mount_table() = record;
}

void common_hal_storage_umount_path(const char *mount_path) {
    hv_vfs_umount(hv_obj_new_str(mount_path, strlen(mount_path)));
}

void common_hal_storage_umount_object(hv_obj_t vfs_obj) { hv_vfs_umount(vfs_obj); }

void common_hal_storage_remount(const char *mount_path, bool readonly, bool disable_concurrent_write_protection) {
    const char *abs = absolute(mount_path);
    const char *inside = "/";
    fs_user_mount_t *vfs = nullptr;
    if (strcmp(abs, "/") == 0) {
        // "/" itself is above every mount in a lookup; take the mount there.
        hv_vfs_mount_t *m = mount_at(abs);
        if (m != nullptr && hv_obj_is_type(m->obj, &hv_fat_vfs_type)) {
            vfs = (fs_user_mount_t *)HV_OBJ_TO_PTR(m->obj);
        }
    } else {
        vfs = filesystem_for_path(abs, &inside);
    }
    if (vfs == nullptr || strcmp(inside, "/") != 0) {
        hv_raise_OSError(HV_EINVAL);
    }
    filesystem_set_writable_by_usb(vfs, readonly);
    filesystem_set_concurrent_write_protection(vfs, !disable_concurrent_write_protection);
    blockdev_unlock(vfs);
}

hv_obj_t common_hal_storage_getmount(const char *mount_path) {
    hv_vfs_mount_t *m = mount_at(absolute(mount_path));
    if (m == nullptr) {
        hv_raise_OSError(HV_EINVAL);
    }
    return m->obj;
}

void common_hal_storage_erase_filesystem(bool extended) {
    if (extended) {
        hv_raise_NotImplementedError_varg(HV_ERROR_TEXT("%q=%q"), HV_QSTR_extended, HV_QSTR_True);
    }
    hv_hal_delay_ms(1000);
    filesystem_init(false, true);
    safe_mode_on_next_reset(SAFE_MODE_NONE);
    reset_cpu();
}
