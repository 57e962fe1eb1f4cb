// The mount table, path resolution, the current directory and the os path operations over the mounts.
#include "extmod/vfs.h"

#include <string.h>

#include "extmod/vfs_fat.h"
#include "py/argcheck.h"
#include "py/hv_errno.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "extmod/vfs_system.h"

namespace {

// Returns a reference into the VM state, so callers can assign through it or take its address, as
// hv_vfs_umount does to unlink the first entry.
hv_vfs_mount_t *&mount_table() { return *(hv_vfs_mount_t **)&HV_STATE_VM(vfs_mount_table); }
// Null means no mount is current: hv_vfs_lookup_path then matches a relative path against the
// mount table as if it began with "/".
hv_vfs_mount_t *&vfs_cur() { return *(hv_vfs_mount_t **)&HV_STATE_VM(vfs_cur); }

// A mount's len counts its leading slash, so a length of 1 is the mount at "/". Answers null when
// there is none.
hv_vfs_mount_t *root_mount() {
    for (hv_vfs_mount_t *m = mount_table(); m != nullptr; m = m->next) {
        if (m->len == 1) {
            return m;
        }
    }
    return nullptr;
}

// A new str or bytes (as `like` is) holding `len` bytes of `data`.
hv_obj_t new_path_like(hv_obj_t like, const char *data, size_t len) {
    if (hv_obj_is_type(like, &hv_type_bytes)) {
        return hv_obj_new_bytes((const uint8_t *)data, len);
    }
    return hv_obj_new_str(data, len);
}

// Finds the mount for a path object and sets path_out to the path inside that mount, keeping the
// str or bytes type. When the answer is HV_VFS_ROOT or HV_VFS_NONE, path_out is None.
hv_vfs_mount_t *lookup_obj(hv_obj_t path_in, hv_obj_t *path_out, bool strip_trailing) {
    size_t len;
    const char *path = hv_obj_str_get_data(path_in, &len);
    // The data of interpreter-made strings ends with a NUL; copy when it does not (or a slash is stripped).
    size_t use = len;
    if (strip_trailing) {
        // Stops at one character so that "/" itself survives: "/sd//" becomes "/sd", and "//"
        // becomes "/".
        while (use > 1 && path[use - 1] == '/') {
            use--;
        }
    }
    if (use != len || path[len] != '\0') {
        path_in = new_path_like(path_in, path, use);
        path = hv_obj_str_get_data(path_in, &len);
    }
    const char *inside;
    hv_vfs_mount_t *vfs = hv_vfs_lookup_path(path, &inside);
    // The lookup leaves `inside` unset for these two sentinels, so it may be read only in this
    // branch.
    if (vfs != HV_VFS_ROOT && vfs != HV_VFS_NONE) {
        *path_out = inside == path ? path_in : new_path_like(path_in, inside, strlen(inside));
    } else {
        *path_out = hv_const_none;
    }
    return vfs;
}

// True when the text at `p` is a ".." component of an absolute path ("/.." then "/" or the end).
bool has_dotdot(const char *s, size_t len) {
    // Written as i + 2 < len because len - 2 would wrap for lengths below 2. In "/a/.." (5 bytes)
    // the match is at i = 2, where i + 3 == len; "/a/..b" does not match, as a "b" follows the
    // dots.
    for (size_t i = 0; i + 2 < len; i++) {
        if (s[i] == '/' && s[i + 1] == '.' && s[i + 2] == '.' && (i + 3 == len || s[i + 3] == '/')) {
            return true;
        }
    }
    return false;
}

// Normalises an absolute path in place: drops "." components, lets ".." remove the one before it
// (staying at the root); answers the new length.
size_t normalise(char *s, size_t len) {
    size_t out = 0;  // s[0..out) is the normalised prefix, without a trailing "/"
    size_t i = 0;
    while (i < len) {
        while (i < len && s[i] == '/') {
            i++;
        }
        size_t start = i;
        while (i < len && s[i] != '/') {
            i++;
        }
        size_t clen = i - start;
        if (clen == 0 || (clen == 1 && s[start] == '.')) {
            continue;
        }
        if (clen == 2 && s[start] == '.' && s[start + 1] == '.') {
            // Drops the last component byte by byte back to its slash. At the root, out is already
            // 0 and both steps do nothing, so "/../x" gives "/x".
            while (out > 0 && s[out - 1] != '/') {
                out--;
            }
            if (out > 0) {
                out--;  // the "/" before the removed component
            }
            continue;
        }
        s[out++] = '/';
        // Source and target can overlap, hence memmove. In an absolute path each component has a
        // slash before it, so the write position never passes the unread input.
        memmove(s + out, s + start, clen);
        out += clen;
    }
    // Everything was removed, as in "/a/..", so the root's slash is put back.
    if (out == 0) {
        s[out++] = '/';
    }
    return out;
}

hv_obj_t make_tuple(size_t n, const hv_obj_t *items) { return hv_obj_new_tuple(n, items); }

}  // namespace

// Maps a C path to its mount and the path inside it. With a mount at "/sd", "/sd/a.txt" gives
// "/a.txt" and "/sd" gives "/". A relative path goes unchanged to the current mount, which
// resolves it against its own directory. For HV_VFS_ROOT and HV_VFS_NONE, path_out is not written.
hv_vfs_mount_t *hv_vfs_lookup_path(const char *path, const char **path_out) {
    const char *p = path;
    if (*p == '/') {
        p++;
    } else if (vfs_cur() != nullptr) {
        *path_out = path;
        return vfs_cur();
    }
    // "/" answers HV_VFS_ROOT even when a mount sits at "/", so callers that want that mount fetch
    // it with root_mount().
    if (*p == '\0') {
        return HV_VFS_ROOT;
    }
    // Runs before the walk, so that a mount it adds to the table is found by this same lookup.
    automount_sd_card();
    size_t plen = strlen(p);
    for (hv_vfs_mount_t *m = mount_table(); m != nullptr; m = m->next) {
        // The mount at "/" takes whatever reaches it, with the path whole. Entries behind it in
        // the list are never tried, so it has to come last.
        if (m->len == 1) {
            *path_out = path;
            return m;
        }
        // Compares without the leading slash: for "/sd", mlen is 2. The byte after the match must
        // be a slash or the end, so "/sdx" does not land in "/sd".
        size_t mlen = m->len - 1;
        if (plen >= mlen && strncmp(p, m->str + 1, mlen) == 0 && (p[mlen] == '/' || p[mlen] == '\0')) {
            *path_out = p[mlen] == '\0' ? "/" : p + mlen;
            return m;
        }
    }
    return HV_VFS_NONE;
}

hv_vfs_mount_t *lookup_path(hv_obj_t path_in, hv_obj_t *path_out) { return lookup_obj(path_in, path_out, false); }

// For directory operations: "/sd/new/" reaches the mount as "/new".
hv_vfs_mount_t *lookup_dir_path(hv_obj_t path_in, hv_obj_t *path_out) { return lookup_obj(path_in, path_out, true); }

// Calls the mount object's method by name. The lookup sentinels become OSError here, so callers
// can pass a lookup's answer straight on. At most two arguments fit.
hv_obj_t hv_vfs_proxy_call(hv_vfs_mount_t *vfs, qstr meth, size_t n_args, const hv_obj_t *args) {
    if (vfs == HV_VFS_NONE) {
        hv_raise_OSError(HV_ENODEV);
    }
    if (vfs == HV_VFS_ROOT) {
        hv_raise_OSError(HV_EPERM);
    }
    // The first two slots are the method and its object, filled by hv_load_method; the arguments
    // follow.
    hv_obj_t call[2 + 2];
    hv_load_method(vfs->obj, meth, call);
    for (size_t i = 0; i < n_args && i < 2; i++) {
        call[2 + i] = args[i];
    }
    return hv_call_method_n_kw(n_args, 0, call);
}

hv_import_stat_t hv_vfs_import_stat(const char *path) {
    const char *inside;
    hv_vfs_mount_t *vfs = hv_vfs_lookup_path(path, &inside);
    if (vfs == HV_VFS_ROOT || vfs == HV_VFS_NONE) {
        return HV_IMPORT_STAT_NO_EXIST;
    }
    const hv_obj_type_t *type = hv_obj_get_type(vfs->obj);
    // A mount type with a protocol slot answers directly; others go through their Python-level
    // stat method.
    if (HV_OBJ_TYPE_HAS_SLOT(type, protocol)) {
        const hv_vfs_proto_t *proto = (const hv_vfs_proto_t *)HV_OBJ_TYPE_GET_SLOT(type, protocol);
        return (hv_import_stat_t)proto->import_stat(HV_OBJ_TO_PTR(vfs->obj), inside);
    }
    // An exception from stat is caught and reported as a path that does not exist, so an import
    // can go on searching.
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        hv_obj_t arg = hv_obj_new_str(inside, strlen(inside));
        hv_obj_t st = hv_vfs_proxy_call(vfs, HV_QSTR_stat, 1, &arg);
        nlr_pop();
        hv_obj_t mode = hv_obj_subscr(st, hv_obj_new_small_int(0), HV_OBJ_SENTINEL);
        // 0x4000 is the directory bit of the mode, the same value common_hal_os_stat gives the
        // root.
        return (hv_obj_get_int(mode) & 0x4000) ? HV_IMPORT_STAT_DIR : HV_IMPORT_STAT_FILE;
    }
    return HV_IMPORT_STAT_NO_EXIST;
}

// Takes either the mount point as a str, which must match exactly ("/sd/" does not find "/sd"), or
// the mounted object itself. Raises EINVAL when nothing matches.
void hv_vfs_umount(hv_obj_t mnt_in) {
    const char *name = nullptr;
    size_t name_len = 0;
    if (hv_obj_is_str(mnt_in)) {
        name = hv_obj_str_get_data(mnt_in, &name_len);
    }
    // Walks the links rather than the entries, so removing the first entry needs no special case.
    for (hv_vfs_mount_t **link = &mount_table(); *link != nullptr; link = &(*link)->next) {
        hv_vfs_mount_t *m = *link;
        bool match = name != nullptr ? (m->len == name_len && memcmp(m->str, name, name_len) == 0) : m->obj == mnt_in;
        if (match) {
            *link = m->next;
            // Otherwise relative paths would still be sent to the removed mount.
            if (vfs_cur() == m) {
                vfs_cur() = nullptr;
            }
            // The entry is already unlinked here, so it stays removed even if the object's umount
            // raises.
            hv_vfs_proxy_call(m, HV_QSTR_umount, 0, nullptr);
            return;
        }
    }
    hv_raise_OSError(HV_EINVAL);
}

// Joins a relative path to the current directory. Normalising happens only when a ".." is present:
// "/a/./b" comes back as it is, while "/a/./b/.." becomes "/a".
hv_obj_t common_hal_os_path_abspath(hv_obj_t path_in) {
    size_t len;
    const char *path = hv_obj_str_get_data(path_in, &len);
    hv_obj_t result = path_in;
    if (len == 0 || path[0] != '/') {
        if (HV_STATE_VM(cwd_path) == HV_OBJ_NULL) {
            HV_STATE_VM(cwd_path) = hv_obj_new_str("/", 1);
        }
        size_t cwd_len;
        const char *cwd = hv_obj_str_get_data(HV_STATE_VM(cwd_path), &cwd_len);
        vstr_t v;
        vstr_init(&v, cwd_len + len + 2);
        vstr_add_strn(&v, cwd, cwd_len);
        // Avoids a doubled slash: "/" and "lib" give "/lib", "/sd" and "lib" give "/sd/lib".
        if (cwd_len == 0 || cwd[cwd_len - 1] != '/') {
            vstr_add_char(&v, '/');
        }
        vstr_add_strn(&v, path, len);
        result = new_path_like(path_in, v.buf, v.len);
        vstr_clear(&v);
        path = hv_obj_str_get_data(result, &len);
    }
    if (has_dotdot(path, len)) {
        char *copy = m_new(char, len + 1);
        memcpy(copy, path, len);
        size_t n = normalise(copy, len);
        result = new_path_like(path_in, copy, n);
        m_del(char, copy, len + 1);
    }
    return result;
}

void common_hal_os_chdir(hv_obj_t path_in) {
    hv_obj_t abs = common_hal_os_path_abspath(path_in);
    HV_STATE_VM(cwd_path) = abs;
    hv_obj_t inside;
    hv_vfs_mount_t *vfs = lookup_path(abs, &inside);
    if (vfs == HV_VFS_ROOT) {
        vfs_cur() = nullptr;
        hv_vfs_mount_t *root = root_mount();
        if (root != nullptr) {
            hv_obj_t slash = hv_obj_new_str("/", 1);
            // The mount at "/" keeps a directory of its own and can be handed relative paths
            // without a slash, so it must be moved to its top too.
            hv_vfs_proxy_call(root, HV_QSTR_chdir, 1, &slash);
        }
        return;
    }
    if (vfs == HV_VFS_NONE) {
        hv_raise_OSError(HV_ENODEV);
    }
    vfs_cur() = vfs;
    // The mount gets the path as seen from inside it: for "/sd/lib" on "/sd" that is "/lib".
    hv_vfs_proxy_call(vfs, HV_QSTR_chdir, 1, &inside);
}

hv_obj_t common_hal_os_getcwd(void) {
    if (HV_STATE_VM(cwd_path) == HV_OBJ_NULL) {
        return hv_obj_new_str("/", 1);
    }
    return HV_STATE_VM(cwd_path);
}

// A null path lists the current directory. The names are the first item of each ilistdir entry.
// Listing "/" shows what the mount at "/" holds, or an empty list without one; other mount points
// are not added.
hv_obj_t common_hal_os_listdir(hv_obj_t path) {
    if (path == HV_OBJ_NULL) {
        path = common_hal_os_getcwd();
    }
    hv_obj_t abs = common_hal_os_path_abspath(path);
    hv_obj_t inside;
    hv_vfs_mount_t *vfs = lookup_dir_path(abs, &inside);
    if (vfs == HV_VFS_ROOT) {
        vfs = root_mount();
        if (vfs == nullptr) {
            return hv_obj_new_list(0, nullptr);
        }
        inside = new_path_like(path, "/", 1);
    }
    hv_obj_t iter = hv_vfs_proxy_call(vfs, HV_QSTR_ilistdir, 1, &inside);
    hv_obj_t list = hv_obj_new_list(0, nullptr);
    iter = hv_getiter(iter, nullptr);
    for (hv_obj_t entry; (entry = hv_iternext(iter)) != HV_OBJ_STOP_ITERATION;) {
        hv_obj_list_append(list, hv_obj_subscr(entry, hv_obj_new_small_int(0), HV_OBJ_SENTINEL));
        hv_hal_check_point();
    }
    return list;
}

void common_hal_os_mkdir(hv_obj_t path) {
    hv_obj_t inside;
    hv_vfs_mount_t *vfs = lookup_dir_path(common_hal_os_path_abspath(path), &inside);
    if (vfs == HV_VFS_ROOT) {
        hv_raise_OSError(HV_EEXIST);
    }
    // For HV_VFS_NONE, `inside` is None and there is no mount to read, so that case goes on to the
    // proxy call, which raises ENODEV.
    if (vfs != HV_VFS_NONE) {
        size_t len;
        const char *p = hv_obj_str_get_data(inside, &len);
        if (len == 1 && p[0] == '/' && vfs->len != 1) {
            hv_raise_OSError(HV_EEXIST);  // the mount point itself
        }
    }
    hv_vfs_proxy_call(vfs, HV_QSTR_mkdir, 1, &inside);
}

void common_hal_os_remove(hv_obj_t path) {
    hv_obj_t inside;
    hv_vfs_mount_t *vfs = lookup_path(common_hal_os_path_abspath(path), &inside);
    hv_vfs_proxy_call(vfs, HV_QSTR_remove, 1, &inside);
}

// The paths are looked up as given, without common_hal_os_path_abspath, so a relative one is
// resolved by the current mount. Both must lie on the same mount, or EPERM is raised.
void common_hal_os_rename(hv_obj_t old_path, hv_obj_t new_path) {
    hv_obj_t args[2];
    hv_vfs_mount_t *old_vfs = lookup_path(old_path, &args[0]);
    hv_vfs_mount_t *new_vfs = lookup_path(new_path, &args[1]);
    if (old_vfs != new_vfs) {
        hv_raise_OSError(HV_EPERM);
    }
    hv_vfs_proxy_call(old_vfs, HV_QSTR_rename, 2, args);
}

void common_hal_os_rmdir(hv_obj_t path) {
    hv_obj_t inside;
    hv_vfs_mount_t *vfs = lookup_dir_path(common_hal_os_path_abspath(path), &inside);
    hv_vfs_proxy_call(vfs, HV_QSTR_rmdir, 1, &inside);
}

hv_obj_t common_hal_os_stat(hv_obj_t path) {
    hv_obj_t inside;
    hv_vfs_mount_t *vfs = lookup_path(common_hal_os_path_abspath(path), &inside);
    // The root can be queried with nothing mounted: a directory mode followed by nine zeros.
    if (vfs == HV_VFS_ROOT) {
        hv_obj_t items[10];
        items[0] = hv_obj_new_small_int(0x4000);
        for (size_t i = 1; i < 10; i++) {
            items[i] = hv_obj_new_small_int(0);
        }
        return make_tuple(10, items);
    }
    return hv_vfs_proxy_call(vfs, HV_QSTR_stat, 1, &inside);
}

hv_obj_t common_hal_os_statvfs(hv_obj_t path) {
    hv_obj_t inside;
    hv_vfs_mount_t *vfs = lookup_path(common_hal_os_path_abspath(path), &inside);
    // Both sentinels fall back to the mount at "/"; without one, a fixed tuple is returned instead
    // of an error.
    if (vfs == HV_VFS_ROOT || vfs == HV_VFS_NONE) {
        vfs = root_mount();
        if (vfs == nullptr) {
            hv_obj_t items[10];
            for (size_t i = 0; i < 9; i++) {
                items[i] = hv_obj_new_small_int(0);
            }
            items[9] = hv_obj_new_small_int(96);
            return make_tuple(10, items);
        }
        inside = hv_obj_new_str("/", 1);
    }
    return hv_vfs_proxy_call(vfs, HV_QSTR_statvfs, 1, &inside);
}

void common_hal_os_utime(hv_obj_t path, hv_obj_t times) {
    hv_obj_t args[2];
    hv_vfs_mount_t *vfs = lookup_path(common_hal_os_path_abspath(path), &args[0]);
    args[1] = times;
    hv_vfs_proxy_call(vfs, HV_QSTR_utime, 2, args);
}

// open(file, mode="r", buffering=-1, encoding=None): buffering and encoding are accepted and ignored.
hv_obj_t hv_vfs_open(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) {
    // The order must match the rows of `allowed`, since these values index the parsed results.
    enum { ARG_file, ARG_mode, ARG_buffering, ARG_encoding };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_file, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_mode, HV_ARG_OBJ, {.u_rom_obj = HV_ROM_QSTR(HV_QSTR_r)}},
        {HV_QSTR_buffering, HV_ARG_INT, {.u_int = -1}},
        {HV_QSTR_encoding, HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
    };
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args, args, kw_args, HV_ARRAY_SIZE(allowed), allowed, vals);
    hv_obj_t call[2];
    // As in rename, the path is not made absolute first; a relative name depends on the directory
    // that chdir set in the current mount.
    hv_vfs_mount_t *vfs = lookup_path(vals[ARG_file].u_obj, &call[0]);
    call[1] = vals[ARG_mode].u_obj;
    return hv_vfs_proxy_call(vfs, HV_QSTR_open, 2, call);
}
