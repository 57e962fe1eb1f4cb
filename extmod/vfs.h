// The virtual filesystem: one directory tree over the mounted filesystems.
//
// Mounts are kept in a list in the interpreter state, newest first, so a mount at "/sd" takes precedence
// over the one at "/". Every path is resolved to a mount and a path inside it, and the operation is
// forwarded as a method call to the mounted filesystem object. The current directory is an absolute path
// text plus the mount that holds it.
//
// Error convention of this layer: a failure is an OSError carrying a number from py/hv_errno.h, raised by
// non-local return (the FAT filesystem's methods raise theirs from the engine's results, extmod/vfs_fat.h);
// nothing here answers an error code.
#pragma once

#include <stddef.h>

#include "py/hal.h"
#include "py/obj.h"
#include "py/objfun.h"

typedef struct hv_vfs_mount_t {
    const char *str;  // absolute mount path, NUL-terminated
    size_t len;       // its length; 1 for "/"
    hv_obj_t obj;     // the filesystem object
    struct hv_vfs_mount_t *next;
} hv_vfs_mount_t;

// Lookup results besides a mount: the path is "/" itself (above every mount), or no mount covers it.
#define HV_VFS_ROOT ((hv_vfs_mount_t *)0)
#define HV_VFS_NONE ((hv_vfs_mount_t *)1)


// Resolves `path`; *path_out is the path inside the mount (a suffix of `path`, or "/").
hv_vfs_mount_t *hv_vfs_lookup_path(const char *path, const char **path_out);
// The same for a path object; *path_out becomes a str (bytes for a bytes path) of the path inside.
hv_vfs_mount_t *lookup_path(hv_obj_t path_in, hv_obj_t *path_out);
// As lookup_path, with trailing "/" stripped (except a lone "/").
hv_vfs_mount_t *lookup_dir_path(hv_obj_t path_in, hv_obj_t *path_out);
// Calls method `meth` of the mount's filesystem with `n_args` arguments; HV_VFS_NONE raises OSError
// ENODEV, HV_VFS_ROOT OSError EPERM.
hv_obj_t hv_vfs_proxy_call(hv_vfs_mount_t *vfs, qstr meth, size_t n_args, const hv_obj_t *args);
// What `path` names (HV_IMPORT_STAT_NO_EXIST, _DIR, _FILE of py/hal.h).
hv_import_stat_t hv_vfs_import_stat(const char *path);
// The built-in open(file, mode='r', buffering, encoding): the file object of the mount's open method.
hv_obj_t hv_vfs_open(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args);
// Opens `filename` for reading as a byte source (the lexer's and the .hvb loader's file reader).
void hv_vfs_reader_new_file(hv_reader_t *reader, qstr filename);
// Unmounts the mount at exactly that path text, or of that filesystem object; OSError EINVAL if none.
void hv_vfs_umount(hv_obj_t mnt_in);
// The absolute form of `path` (a str), normalised when it holds a ".." component.
hv_obj_t common_hal_os_path_abspath(hv_obj_t path);

// The os module's path operations (absolute paths, then the mount's method).
void common_hal_os_chdir(hv_obj_t path);
hv_obj_t common_hal_os_getcwd(void);
hv_obj_t common_hal_os_listdir(hv_obj_t path);  // null: the current directory
void common_hal_os_mkdir(hv_obj_t path);
void common_hal_os_remove(hv_obj_t path);
void common_hal_os_rename(hv_obj_t old_path, hv_obj_t new_path);
void common_hal_os_rmdir(hv_obj_t path);
hv_obj_t common_hal_os_stat(hv_obj_t path);
hv_obj_t common_hal_os_statvfs(hv_obj_t path);
void common_hal_os_utime(hv_obj_t path, hv_obj_t times);


// The built-in open(file, mode="r", buffering=-1, encoding=None); buffering and encoding are ignored.
extern const hv_obj_fun_builtin_var_t hv_builtin_open_obj;
