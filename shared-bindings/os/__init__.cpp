// The os module: files and directories on the mounted filesystems, settings values, randomness and
// system information.
#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "extmod/vfs_fat_file.h"
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "shared-module/os/__init__.h"

namespace {

// Gives Python the os functions as thin wrappers over the common_hal_os layer. A wrapper unpacks
// its arguments, makes the call and answers either its object or None. Two functions hold logic of
// their own: sync walks the VM's mount table itself, and urandom fills a bytes object in place.
// The table at the end maps the Python names to the function objects, and the module is registered
// from it.
hv_obj_t os_uname() { return common_hal_os_uname(); }
HV_DEFINE_CONST_FUN_OBJ_0(os_uname_obj, os_uname);

// The call's outcome is not looked at here, so an error can reach Python only as an exception
// raised inside it; None is the answer whenever it returns. The other wrappers that answer None
// around a common_hal call work the same way.
hv_obj_t os_chdir(hv_obj_t path) {
    common_hal_os_chdir(path);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(os_chdir_obj, os_chdir);

hv_obj_t os_getcwd() { return common_hal_os_getcwd(); }
HV_DEFINE_CONST_FUN_OBJ_0(os_getcwd_obj, os_getcwd);

// The function object asks for no positional arguments, so key may also be given by keyword; the
// parser raises if it is absent. The default is handed on as an object and is None when left out.
hv_obj_t os_getenv(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) {
    enum { ARG_key, ARG_default };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_key, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_default, HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
    };
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args, args, kw_args, HV_ARRAY_SIZE(allowed), allowed, vals);
    return common_hal_os_getenv(hv_obj_str_get_str(vals[ARG_key].u_obj), vals[ARG_default].u_obj);
}
HV_DEFINE_CONST_FUN_OBJ_KW(os_getenv_obj, 0, os_getenv);

hv_obj_t os_listdir(size_t n_args, const hv_obj_t *args) {
    // HV_OBJ_NULL stands for "no path given", which keeps listdir() distinct from listdir(None),
    // where a real object is passed.
    return common_hal_os_listdir(n_args == 1 ? args[0] : HV_OBJ_NULL);
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(os_listdir_obj, 0, 1, os_listdir);

hv_obj_t os_mkdir(hv_obj_t path) {
    common_hal_os_mkdir(path);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(os_mkdir_obj, os_mkdir);

hv_obj_t os_remove(hv_obj_t path) {
    common_hal_os_remove(path);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(os_remove_obj, os_remove);

hv_obj_t os_rename(hv_obj_t old_path, hv_obj_t new_path) {
    common_hal_os_rename(old_path, new_path);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(os_rename_obj, os_rename);

hv_obj_t os_rmdir(hv_obj_t path) {
    common_hal_os_rmdir(path);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(os_rmdir_obj, os_rmdir);

hv_obj_t os_stat(hv_obj_t path) { return common_hal_os_stat(path); }
HV_DEFINE_CONST_FUN_OBJ_1(os_stat_obj, os_stat);

hv_obj_t os_statvfs(hv_obj_t path) { return common_hal_os_statvfs(path); }
HV_DEFINE_CONST_FUN_OBJ_1(os_statvfs_obj, os_statvfs);

hv_obj_t os_utime(hv_obj_t path, hv_obj_t times) {
    common_hal_os_utime(path, times);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(os_utime_obj, os_utime);

// Syncs the files open for writing on every mounted FAT filesystem, then asks its device to sync; the first
// failure raises OSError once all have been asked.
hv_obj_t os_sync() {
    int failed = 0;
    hv_vfs_mount_t *m = (hv_vfs_mount_t *)HV_STATE_VM(vfs_mount_table);
    for (; m != nullptr; m = m->next) {
        if (hv_obj_is_type(m->obj, &hv_fat_vfs_type)) {
            fs_user_mount_t *vfs = (fs_user_mount_t *)HV_OBJ_TO_PTR(m->obj);
            // The files come before the device: syncing them can still write sectors to the block
            // device, which the device sync below then has to cover.
            FRESULT synced = fat_vfs_sync_writers(vfs, nullptr);
            if (synced != FR_OK && failed == 0) failed = fresult_to_errno(synced);
            int ret = hv_vfs_blockdev_sync(&vfs->blockdev);
            // A device that answers -HV_EOPNOTSUPP does not count as failed. Other negative
            // results are negated errno values, so -5 is kept as 5, the positive form that
            // hv_raise_OSError is also given for a converted FRESULT.
            if (ret < 0 && ret != -HV_EOPNOTSUPP && failed == 0) failed = -ret;
        }
    }
    if (failed != 0) hv_raise_OSError(failed);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_0(os_sync_obj, os_sync);

hv_obj_t os_urandom(hv_obj_t size_in) {
    // Zero is allowed and gives an empty bytes object; a negative size raises before anything is
    // allocated.
    hv_int_t size = hv_arg_validate_int_min(hv_obj_get_int(size_in), 0, HV_QSTR_size);
    hv_obj_t result = hv_obj_new_bytes_of_zeros((size_t)size);
    size_t len;
    // Bytes are constant to Python code, hence the cast below. Writing is possible here because
    // the object is new and nothing else holds a reference to it yet.
    const char *data = hv_obj_str_get_data(result, &len);
    // On false the zero-filled object is dropped and an exception raised, so the caller never
    // takes zeros for random data.
    if (!common_hal_os_urandom((uint8_t *)data, len)) {
        hv_raise_NotImplementedError(HV_ERROR_TEXT("No hardware random available"));
    }
    return result;
}
HV_DEFINE_CONST_FUN_OBJ_1(os_urandom_obj, os_urandom);

// remove and unlink share one function object, so a change to os_remove alters both. sep is a
// plain string, not a function.
const hv_rom_map_elem_t os_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_os)},
    {HV_ROM_QSTR(HV_QSTR_uname), HV_ROM_PTR(&os_uname_obj)},
    {HV_ROM_QSTR(HV_QSTR_chdir), HV_ROM_PTR(&os_chdir_obj)},
    {HV_ROM_QSTR(HV_QSTR_getcwd), HV_ROM_PTR(&os_getcwd_obj)},
    {HV_ROM_QSTR(HV_QSTR_getenv), HV_ROM_PTR(&os_getenv_obj)},
    {HV_ROM_QSTR(HV_QSTR_listdir), HV_ROM_PTR(&os_listdir_obj)},
    {HV_ROM_QSTR(HV_QSTR_mkdir), HV_ROM_PTR(&os_mkdir_obj)},
    {HV_ROM_QSTR(HV_QSTR_remove), HV_ROM_PTR(&os_remove_obj)},
    {HV_ROM_QSTR(HV_QSTR_rename), HV_ROM_PTR(&os_rename_obj)},
    {HV_ROM_QSTR(HV_QSTR_rmdir), HV_ROM_PTR(&os_rmdir_obj)},
    {HV_ROM_QSTR(HV_QSTR_stat), HV_ROM_PTR(&os_stat_obj)},
    {HV_ROM_QSTR(HV_QSTR_statvfs), HV_ROM_PTR(&os_statvfs_obj)},
    {HV_ROM_QSTR(HV_QSTR_unlink), HV_ROM_PTR(&os_remove_obj)},
    {HV_ROM_QSTR(HV_QSTR_utime), HV_ROM_PTR(&os_utime_obj)},
    {HV_ROM_QSTR(HV_QSTR_sync), HV_ROM_PTR(&os_sync_obj)},
    {HV_ROM_QSTR(HV_QSTR_urandom), HV_ROM_PTR(&os_urandom_obj)},
    {HV_ROM_QSTR(HV_QSTR_sep), HV_ROM_QSTR(HV_QSTR__slash_)},
};
HV_DEFINE_CONST_DICT(os_module_globals, os_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_os, os_module_globals);
HV_REGISTER_MODULE(os, hv_module_os);
