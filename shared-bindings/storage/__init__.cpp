// The storage module: mounting filesystems, switching who may write them, erasing the internal drive.
#include "extmod/vfs_fat.h"
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "shared-module/storage/__init__.h"

namespace {

// Parses the arguments of Python's storage functions and hands the work to the common_hal_storage
// layer. Mounting takes a VfsFat object, a type the module also exports, while unmounting takes
// either a path or the mounted object. Remounting and erasing pass their flags through unchanged
// in meaning. The two USB drive functions do no work here and raise whenever they are called.
hv_obj_t storage_mount(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) {
    enum { ARG_filesystem, ARG_mount_path, ARG_readonly };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_filesystem, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_mount_path, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_readonly, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = false}},
    };
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args, args, kw_args, HV_ARRAY_SIZE(allowed), allowed, vals);
    // Raises for anything but a FAT filesystem object, so the layer below receives that one type
    // only.
    hv_obj_t vfs = hv_arg_validate_type(vals[ARG_filesystem].u_obj, &hv_fat_vfs_type, HV_QSTR_filesystem);
    common_hal_storage_mount(vfs, hv_obj_str_get_str(vals[ARG_mount_path].u_obj), vals[ARG_readonly].u_bool);
    return hv_const_none;
}
// The 2 demands that filesystem and mount_path be given by position; readonly is by keyword only.
HV_DEFINE_CONST_FUN_OBJ_KW(storage_mount_obj, 2, storage_mount);

hv_obj_t storage_umount(hv_obj_t mnt_in) {
    // A string is taken as the mount path; any other object is taken as the filesystem itself, and
    // its type is not checked here.
    if (hv_obj_is_str(mnt_in)) {
        common_hal_storage_umount_path(hv_obj_str_get_str(mnt_in));
    } else {
        common_hal_storage_umount_object(mnt_in);
    }
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(storage_umount_obj, storage_umount);

hv_obj_t storage_remount(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) {
    enum { ARG_mount_path, ARG_readonly, ARG_disable_concurrent_write_protection };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_mount_path, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_readonly, HV_ARG_BOOL, {.u_bool = false}},
        {HV_QSTR_disable_concurrent_write_protection, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = false}},
    };
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args, args, kw_args, HV_ARRAY_SIZE(allowed), allowed, vals);
    common_hal_storage_remount(hv_obj_str_get_str(vals[ARG_mount_path].u_obj), vals[ARG_readonly].u_bool,
        vals[ARG_disable_concurrent_write_protection].u_bool);
    return hv_const_none;
}
// The path has to come by position; readonly may follow by position or by keyword.
HV_DEFINE_CONST_FUN_OBJ_KW(storage_remount_obj, 1, storage_remount);

hv_obj_t storage_getmount(hv_obj_t path) { return common_hal_storage_getmount(hv_obj_str_get_str(path)); }
HV_DEFINE_CONST_FUN_OBJ_1(storage_getmount_obj, storage_getmount);

hv_obj_t storage_erase_filesystem(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) {
    enum { ARG_extended };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_extended, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
    };
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args, args, kw_args, HV_ARRAY_SIZE(allowed), allowed, vals);
    // No return statement follows, so this call must not come back; code placed after it would not
    // run.
    common_hal_storage_erase_filesystem(hv_obj_is_true(vals[ARG_extended].u_obj));
}
HV_DEFINE_CONST_FUN_OBJ_KW(storage_erase_filesystem_obj, 0, storage_erase_filesystem);

// Serves both names below. The raise does not return, so no result is needed.
hv_obj_t storage_usb_drive_change() { hv_raise_RuntimeError(HV_ERROR_TEXT("Cannot change USB devices now")); }
HV_DEFINE_CONST_FUN_OBJ_0(storage_disable_usb_drive_obj, storage_usb_drive_change);
HV_DEFINE_CONST_FUN_OBJ_0(storage_enable_usb_drive_obj, storage_usb_drive_change);

// disable_usb_drive and enable_usb_drive have function objects of their own around one C++
// function. VfsFat is the very type that mount checks for.
const hv_rom_map_elem_t storage_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_storage)},
    {HV_ROM_QSTR(HV_QSTR_mount), HV_ROM_PTR(&storage_mount_obj)},
    {HV_ROM_QSTR(HV_QSTR_umount), HV_ROM_PTR(&storage_umount_obj)},
    {HV_ROM_QSTR(HV_QSTR_remount), HV_ROM_PTR(&storage_remount_obj)},
    {HV_ROM_QSTR(HV_QSTR_getmount), HV_ROM_PTR(&storage_getmount_obj)},
    {HV_ROM_QSTR(HV_QSTR_erase_filesystem), HV_ROM_PTR(&storage_erase_filesystem_obj)},
    {HV_ROM_QSTR(HV_QSTR_disable_usb_drive), HV_ROM_PTR(&storage_disable_usb_drive_obj)},
    {HV_ROM_QSTR(HV_QSTR_enable_usb_drive), HV_ROM_PTR(&storage_enable_usb_drive_obj)},
    {HV_ROM_QSTR(HV_QSTR_VfsFat), HV_ROM_PTR(&hv_fat_vfs_type)},
};
HV_DEFINE_CONST_DICT(storage_module_globals, storage_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_storage, storage_module_globals);
HV_REGISTER_MODULE(storage, hv_module_storage);
