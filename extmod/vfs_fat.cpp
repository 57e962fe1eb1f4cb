// `VfsFat`: the FAT engine's volume over a block device, with the filesystem methods the virtual
// filesystem forwards to.
#include "extmod/vfs_fat.h"

#include <string.h>

#include "extmod/vfs.h"
#include "extmod/vfs_fat_file.h"
#include "extmod/vfs_system.h"
#include "py/gc.h"
#include "py/hv_errno.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared/timeutils/timeutils.h"

namespace {

// Engine result -> OSError number, indexed by the result (in the order of FRESULT).
constexpr uint8_t fresult_errno_table[] = {
    0,          // FR_OK
    HV_EIO,     // FR_DISK_ERR
    HV_EIO,     // FR_INT_ERR
    HV_EBUSY,   // FR_NOT_READY
    HV_ENOENT,  // FR_NO_FILE
    HV_ENOENT,  // FR_NO_PATH
    HV_EINVAL,  // FR_INVALID_NAME
    HV_EACCES,  // FR_DENIED
    HV_EEXIST,  // FR_EXIST
    HV_EINVAL,  // FR_INVALID_OBJECT
    HV_EROFS,   // FR_WRITE_PROTECTED
    HV_ENODEV,  // FR_INVALID_DRIVE
    HV_ENODEV,  // FR_NOT_ENABLED
    HV_ENODEV,  // FR_NO_FILESYSTEM
    HV_EIO,     // FR_MKFS_ABORTED
    HV_EIO,     // FR_TIMEOUT
    HV_EIO,     // FR_LOCKED
    HV_ENOMEM,  // FR_NOT_ENOUGH_CORE
    HV_EMFILE,  // FR_TOO_MANY_OPEN_FILES
    HV_EINVAL,  // FR_INVALID_PARAMETER
};
// The assertion proves only that the table has the right length. If two results change places in
// FRESULT, it still holds and the wrong numbers are raised, so the order must be checked by hand.
static_assert(HV_ARRAY_SIZE(fresult_errno_table) == FR_INVALID_PARAMETER + 1, "one number per engine result");

fs_user_mount_t *self_of(hv_obj_t self_in) { return (fs_user_mount_t *)HV_OBJ_TO_PTR(self_in); }

// Raising is a non-local return, so the statement after a check runs only when the engine answered
// FR_OK. Anything that must be undone on failure has to be arranged before the call.
void check(FRESULT res) {
    if (res != FR_OK) {
        hv_raise_fresult(res);
    }
}

// Before a change of the volume: its writers are synced, so that the change's sync puts a whole volume in
// place (see fs_user_mount_t::writers).
void require_writable(fs_user_mount_t *self) {
    // Asked before the sync, so that a refused change raises EROFS without causing a disk write.
    if (!filesystem_is_writable_by_python(self)) {
        hv_raise_OSError(HV_EROFS);
    }
    // A writer that cannot be synced raises here, before the caller has changed anything on the
    // volume.
    check(fat_vfs_sync_writers(self, nullptr));
}

// An integer is either packed into the object word or a heap object of type int, so both forms are
// tested.
bool is_int(hv_obj_t o) { return hv_obj_is_small_int(o) || hv_obj_is_type(o, &hv_type_int); }

hv_uint_t clamp_field(hv_uint_t v, hv_uint_t lo, hv_uint_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// The FAT date and time of a file as seconds since 1970. The fields come from the disk, where any bit pattern
// may stand: each is clamped into its calendar range before the conversion indexes its month tables.
hv_uint_t fat_time_to_seconds(WORD fdate, WORD ftime) {
    // The month has four bits, so 0 and 13 to 15 can turn up; they become 1 and 12. A date word of
    // 0 thus reads as 1 January 1980.
    hv_uint_t month = clamp_field((fdate >> 5) & 0x0F, 1, 12);
    hv_uint_t day = clamp_field(fdate & 0x1F, 1, 31);
    hv_uint_t hour = clamp_field((ftime >> 11) & 0x1F, 0, 23);
    hv_uint_t minute = clamp_field((ftime >> 5) & 0x3F, 0, 59);
    // Seconds are stored halved in five bits, so the doubled value can reach 62; a stored 30 gives
    // 60 and is cut to 59.
    hv_uint_t second = clamp_field(2 * (ftime & 0x1F), 0, 59);
    // The year needs no clamp: seven bits added to 1980 give 1980 to 2107. For example 0x5A21
    // splits into 45, 1 and 1, which is 1 January 2025.
    return timeutils_seconds_since_1970(1980 + ((fdate >> 9) & 0x7F), month, day, hour, minute, second);
}

// Any engine failure, a disk error included, is answered as "does not exist" and nothing is
// raised, so the caller cannot tell a missing file from an unreadable one.
int fat_vfs_import_stat(void *self_in, const char *path) {
    fs_user_mount_t *self = (fs_user_mount_t *)self_in;
    FILINFO fno;
    if (f_stat(&self->fatfs, path, &fno) != FR_OK) {
        return HV_IMPORT_STAT_NO_EXIST;
    }
    return (fno.fattrib & AM_DIR) ? HV_IMPORT_STAT_DIR : HV_IMPORT_STAT_FILE;
}
const hv_vfs_proto_t fat_vfs_proto = {fat_vfs_import_stat};

hv_obj_t fat_vfs_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_arg_check_num(n_args, n_kw, 1, 1, false);
    fs_user_mount_t *vfs = hv_obj_malloc(fs_user_mount_t, type);
    // A plain assignment, which has to come before hv_vfs_blockdev_init: that function ORs
    // BLOCKDEV_HAS_IOCTL into the flags. Assigned later, it would wipe the bit and send an ioctl
    // device down the old sync/count path.
    vfs->blockdev.flags = BLOCKDEV_FROM_PYTHON;
    // The Python adapter multiplies this by the block count to size the bytearray it hands to the
    // device, so it must be set before any block is moved: 8 blocks make 4096 bytes.
    vfs->blockdev.block_size = 512;
    fat_vfs_attach_disk(vfs);
    hv_vfs_blockdev_init(&vfs->blockdev, args[0]);
    FRESULT res = f_mount(&vfs->fatfs);
    // A disk without a FAT volume still gives a usable object, because mkfs and mount(mkfs=True)
    // need one to format. The flag makes a mount without mkfs fail with ENODEV; every other
    // failure raises here.
    if (res == FR_NO_FILESYSTEM) {
        vfs->blockdev.flags |= BLOCKDEV_NO_FILESYSTEM;
    } else if (res != FR_OK) {
        hv_raise_fresult(res);
    }
    return HV_OBJ_FROM_PTR(vfs);
}

void format(fs_user_mount_t *vfs, BYTE opt) {
    // The engine's scratch space is on the stack, so formatting costs the caller 512 bytes of
    // stack and takes no heap for it.
    uint8_t work[512];
    FRESULT res = f_mkfs(&vfs->fatfs, opt, 0, work, sizeof work);
    // FatFs aborts when the requested FAT type cannot suit the volume's size, as when it is too
    // large for FAT12/16. The retry asks for FAT32, and only after the default options; a second
    // abort is raised as EIO.
    if (res == FR_MKFS_ABORTED && opt == (FM_FAT | FM_SFD)) {
        res = f_mkfs(&vfs->fatfs, FM_FAT32, 0, work, sizeof work);
    }
    check(res);
}

// Goes through the constructor to get the methods loaded and the disk attached, then formats. The
// object made here is dropped, so the caller constructs a new VfsFat to use the volume.
hv_obj_t fat_vfs_mkfs(hv_obj_t bdev) {
    fs_user_mount_t *vfs = self_of(fat_vfs_make_new(&hv_fat_vfs_type, 1, 0, &bdev));
    format(vfs, FM_FAT | FM_SFD);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(fat_vfs_mkfs_fun_obj, fat_vfs_mkfs);
// Wrapped as a static method, so that VfsFat.mkfs(bdev) passes the device, not an instance, as the
// first argument.
const hv_obj_static_class_method_t fat_vfs_mkfs_obj = {{&hv_type_staticmethod}, HV_ROM_PTR(&fat_vfs_mkfs_fun_obj)};

// ---- Directory listings ----

typedef struct ilistdir_iter_t {
    // Must stay the first member: the object pointer and the pointer to this struct are the same
    // address.
    hv_obj_base_t base;
    bool is_str;  // names as str (else bytes)
    // True while `dir` is open in the engine. Whoever closes `dir` clears this first, so that
    // exhaustion followed by the finaliser closes it once.
    bool open;
    FF_DIR dir;
} ilistdir_iter_t;

// Each turn of the loop reads one entry; the loop exists only to pass over the dot entries. An
// empty name marks the end of the directory, and a read error ends the listing in the same way,
// without raising.
hv_obj_t ilistdir_iternext(hv_obj_t self_in) {
    ilistdir_iter_t *self = (ilistdir_iter_t *)HV_OBJ_TO_PTR(self_in);
    while (self->open) {
        FILINFO fno;
        FRESULT res = f_readdir(&self->dir, &fno);
        if (res != FR_OK || fno.fname[0] == '\0') {
            // Further calls then skip the loop and answer the end again, without touching the
            // closed directory.
            self->open = false;
            f_closedir(&self->dir);
            break;
        }
        const char *name = fno.fname;
        // Matches exactly "." and "..": a name such as ".config" or "..x" fails the NUL tests and
        // is listed.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        size_t len = strlen(name);
        hv_obj_t items[4];
        items[0] = self->is_str ? hv_obj_new_str(name, len) : hv_obj_new_bytes((const uint8_t *)name, len);
        // The usual POSIX mode bits for a directory and a regular file, the same values that stat
        // gives.
        items[1] = hv_obj_new_small_int((fno.fattrib & AM_DIR) ? 0x4000 : 0x8000);
        // The inode number's place in the tuple; FAT has no inodes.
        items[2] = hv_obj_new_small_int(0);
        // A FAT file may be almost 4 GiB long, more than a small int holds on a 32-bit machine.
        items[3] = hv_obj_new_int_from_ull(fno.fsize);
        return hv_obj_new_tuple(4, items);
    }
    return HV_OBJ_STOP_ITERATION;
}

// Runs when the iterator is collected, for a listing abandoned halfway; after a complete one
// `open` is already false and there is nothing to do.
hv_obj_t ilistdir_del(hv_obj_t self_in) {
    ilistdir_iter_t *self = (ilistdir_iter_t *)HV_OBJ_TO_PTR(self_in);
    if (self->open) {
        self->open = false;
        f_closedir(&self->dir);
    }
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(ilistdir_del_obj, ilistdir_del);
const hv_rom_map_elem_t ilistdir_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___del__), HV_ROM_PTR(&ilistdir_del_obj)},
};
HV_DEFINE_CONST_DICT(ilistdir_locals, ilistdir_locals_table);
// With this flag the iter slot holds the next function itself, and the object serves as its own
// iterator.
HV_DEFINE_CONST_OBJ_TYPE(ilistdir_iter_type, HV_QSTR_iterator, TYPEFLAG_ITER_IS_NEXT, iter, ilistdir_iternext,
    locals_dict, &ilistdir_locals);

hv_obj_t fat_vfs_ilistdir(size_t n_args, const hv_obj_t *args) {
    fs_user_mount_t *self = self_of(args[0]);
    bool is_str = true;
    const char *path = "";
    // The count includes self, so 2 means a path was given. A bytes path makes the names come out
    // as bytes too.
    if (n_args == 2) {
        if (hv_obj_is_type(args[1], &hv_type_bytes)) {
            is_str = false;
        }
        path = hv_obj_str_get_str(args[1]);
    }
    // Allocated with a finaliser because an open directory has to be closed even if the loop over
    // it stops early.
    ilistdir_iter_t *iter = hv_obj_malloc_with_finaliser(ilistdir_iter_t, &ilistdir_iter_type);
    iter->is_str = is_str;
    check(f_opendir(&self->fatfs, &iter->dir, path));
    // Set only after f_opendir succeeded, since iternext and __del__ use `dir` whenever this is
    // true.
    iter->open = true;
    return HV_OBJ_FROM_PTR(iter);
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(fat_vfs_ilistdir_obj, 1, 2, fat_vfs_ilistdir);

// ---- Names ----

// The entry at `path` must exist; answers whether it is a directory.
bool is_dir(fs_user_mount_t *self, const char *path) {
    FILINFO fno;
    // A missing entry raises ENOENT from here, so remove and rmdir report that before any
    // complaint about the kind of entry.
    check(f_stat(&self->fatfs, path, &fno));
    return (fno.fattrib & AM_DIR) != 0;
}

hv_obj_t fat_vfs_remove(hv_obj_t self_in, hv_obj_t path_in) {
    fs_user_mount_t *self = self_of(self_in);
    require_writable(self);
    const char *path = hv_obj_str_get_str(path_in);
    // f_unlink deletes empty directories as well as files, so this test is what keeps remove from
    // deleting a directory.
    if (is_dir(self, path)) {
        hv_raise_OSError(HV_EISDIR);
    }
    check(f_unlink(&self->fatfs, path));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(fat_vfs_remove_obj, fat_vfs_remove);

hv_obj_t fat_vfs_rmdir(hv_obj_t self_in, hv_obj_t path_in) {
    fs_user_mount_t *self = self_of(self_in);
    require_writable(self);
    const char *path = hv_obj_str_get_str(path_in);
    if (!is_dir(self, path)) {
        hv_raise_OSError(HV_ENOTDIR);
    }
    // The engine refuses a directory that still has entries with FR_DENIED, which reaches Python
    // as EACCES.
    check(f_unlink(&self->fatfs, path));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(fat_vfs_rmdir_obj, fat_vfs_rmdir);

hv_obj_t fat_vfs_rename(hv_obj_t self_in, hv_obj_t old_in, hv_obj_t new_in) {
    fs_user_mount_t *self = self_of(self_in);
    require_writable(self);
    const char *old_path = hv_obj_str_get_str(old_in);
    const char *new_path = hv_obj_str_get_str(new_in);
    FRESULT res = f_rename(&self->fatfs, old_path, new_path);
    // Renaming a.txt over an existing b.txt first answers FR_EXIST; b.txt is then deleted and the
    // second attempt succeeds. If the target is a directory, `res` keeps FR_EXIST and the check
    // below raises EEXIST.
    if (res == FR_EXIST) {
        // Replace an existing file (never a directory) and try once more.
        if (!is_dir(self, new_path)) {
            check(f_unlink(&self->fatfs, new_path));
            res = f_rename(&self->fatfs, old_path, new_path);
        }
    }
    check(res);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_3(fat_vfs_rename_obj, fat_vfs_rename);

hv_obj_t fat_vfs_mkdir(hv_obj_t self_in, hv_obj_t path_in) {
    fs_user_mount_t *self = self_of(self_in);
    require_writable(self);
    // An existing name raises EEXIST, and a missing parent directory ENOENT; parents are not
    // created.
    check(f_mkdir(&self->fatfs, hv_obj_str_get_str(path_in)));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(fat_vfs_mkdir_obj, fat_vfs_mkdir);

hv_obj_t fat_vfs_chdir(hv_obj_t self_in, hv_obj_t path_in) {
    fs_user_mount_t *self = self_of(self_in);
    check(f_chdir(&self->fatfs, hv_obj_str_get_str(path_in)));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(fat_vfs_chdir_obj, fat_vfs_chdir);

hv_obj_t fat_vfs_getcwd(hv_obj_t self_in) {
    fs_user_mount_t *self = self_of(self_in);
    // Room for the longest path plus its NUL. A path that did not fit would come back as
    // FR_NOT_ENOUGH_CORE, raised as ENOMEM.
    char buf[FF_MAX_PATH + 1];
    check(f_getcwd(&self->fatfs, buf, sizeof buf));
    return hv_obj_new_str(buf, strlen(buf));
}
HV_DEFINE_CONST_FUN_OBJ_1(fat_vfs_getcwd_obj, fat_vfs_getcwd);

// Fills the ten fields in the order of os.stat: mode, inode, device, links, uid, gid, size, then
// the access, modification and change times. FAT has nothing for fields 1 to 5, so they are 0.
hv_obj_t stat_tuple(hv_uint_t mode, FSIZE_t size, hv_uint_t seconds) {
    hv_obj_t items[10];
    items[0] = hv_obj_new_small_int((hv_int_t)mode);
    for (size_t i = 1; i < 6; i++) {
        items[i] = hv_obj_new_small_int(0);
    }
    items[6] = hv_obj_new_int_from_ull(size);
    // Only one timestamp is read from the entry, so all three times share one object.
    items[7] = items[8] = items[9] = hv_obj_new_int_from_uint(seconds);
    return hv_obj_new_tuple(10, items);
}

hv_obj_t fat_vfs_stat(hv_obj_t self_in, hv_obj_t path_in) {
    fs_user_mount_t *self = self_of(self_in);
    const char *path = hv_obj_str_get_str(path_in);
    // The root has no directory entry of its own for f_stat to read, so its answer is made up: a
    // directory of size 0 dated 1 January 2000.
    if (path[0] == '\0' || (path[0] == '/' && path[1] == '\0')) {
        return stat_tuple(0x4000, 0, timeutils_seconds_since_1970(2000, 1, 1, 0, 0, 0));
    }
    FILINFO fno;
    FRESULT res = f_stat(&self->fatfs, path, &fno);
    if (res != FR_OK) {
        // A caller that runs with the heap locked must therefore be ready for None in place of a
        // tuple.
        if (gc_is_locked()) {
            return hv_const_none;  // no heap for an exception
        }
        hv_raise_fresult(res);
    }
    return stat_tuple((fno.fattrib & AM_DIR) ? 0x4000 : 0x8000, fno.fsize, fat_time_to_seconds(fno.fdate, fno.ftime));
}
HV_DEFINE_CONST_FUN_OBJ_2(fat_vfs_stat_obj, fat_vfs_stat);

hv_obj_t fat_vfs_statvfs(hv_obj_t self_in, hv_obj_t path_in) {
    (void)path_in;
    fs_user_mount_t *self = self_of(self_in);
    DWORD nclst;
    check(f_getfree(&self->fatfs, &nclst));
    hv_obj_t items[10];
    // The cluster is the unit of every count below. `csize` is in sectors, so 8 sectors give 4096
    // bytes.
    hv_uint_t bsize = (hv_uint_t)self->fatfs.csize * 512;
    items[0] = items[1] = hv_obj_new_int_from_uint(bsize);
    // The engine's count includes the two reserved entries at the start of the FAT, which stand
    // for no cluster: 1002 entries mean 1000 clusters.
    items[2] = hv_obj_new_int_from_uint(self->fatfs.n_fatent - 2);
    items[3] = items[4] = hv_obj_new_int_from_uint(nclst);
    // The inode counts and the mount flags, which are not reported.
    for (size_t i = 5; i < 9; i++) {
        items[i] = hv_obj_new_small_int(0);
    }
    // The longest name a FAT long file name can hold.
    items[9] = hv_obj_new_small_int(255);
    return hv_obj_new_tuple(10, items);
}
HV_DEFINE_CONST_FUN_OBJ_2(fat_vfs_statvfs_obj, fat_vfs_statvfs);

hv_obj_t fat_vfs_mount(hv_obj_t self_in, hv_obj_t readonly, hv_obj_t mkfs) {
    fs_user_mount_t *self = self_of(self_in);
    // The argument is passed on unnegated: mounting read-only for Python gives writing to the USB
    // host, and mounting writable takes it away.
    filesystem_set_writable_by_usb(self, hv_obj_is_true(readonly));
    if (self->blockdev.flags & BLOCKDEV_NO_FILESYSTEM) {
        if (!hv_obj_is_true(mkfs)) {
            hv_raise_OSError(HV_ENODEV);
        }
        format(self, FM_FAT | FM_SFD);
        // Reached only if formatting did not raise, so after a failed format the object still
        // counts as having no volume.
        self->blockdev.flags &= (uint16_t)~BLOCKDEV_NO_FILESYSTEM;
    }
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_3(fat_vfs_mount_obj, fat_vfs_mount);

// Files left open are closed, so that what they hold reaches the device.
hv_obj_t fat_vfs_umount(hv_obj_t self_in) {
    fat_vfs_close_open_files(self_of(self_in));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(fat_vfs_umount_obj, fat_vfs_umount);

hv_obj_t fat_vfs_utime(hv_obj_t self_in, hv_obj_t path_in, hv_obj_t times) {
    fs_user_mount_t *self = self_of(self_in);
    const char *path = hv_obj_str_get_str(path_in);
    if (!hv_obj_is_type(times, &hv_type_tuple)) {
        hv_raise_TypeError(nullptr);
    }
    size_t n;
    hv_obj_t *items;
    hv_obj_get_array(times, &n, &items);
    // Both times must be integers, though only the second, the modification time, is used.
    if (n != 2 || !is_int(items[0]) || !is_int(items[1])) {
        hv_raise_TypeError(nullptr);
    }
    timeutils_struct_time_t tm;
    timeutils_seconds_since_1970_to_struct_time((hv_uint_t)hv_obj_get_int(items[1]), &tm);
    FILINFO fno = {};
    // Packs the fields that fat_time_to_seconds unpacks: 1 January 2025 becomes 45, 1 and 1, which
    // is 0x5A21.
    fno.fdate = (WORD)(((tm.tm_year - 1980) << 9) | (tm.tm_mon << 5) | tm.tm_mday);
    // Halving drops the odd second: 12:30:45 is stored as 0x63D6 and reads back as 12:30:44.
    fno.ftime = (WORD)((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    check(f_utime(&self->fatfs, path, &fno));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_3(fat_vfs_utime_obj, fat_vfs_utime);

// Worked out on each read by the same test as require_writable, so it follows later changes of who
// may write.
hv_obj_t fat_vfs_get_readonly(hv_obj_t self_in) {
    return hv_obj_new_bool(!filesystem_is_writable_by_python(self_of(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(fat_vfs_get_readonly_obj, fat_vfs_get_readonly);
// The slots are getter, setter and deleter; with the last two None, the attribute cannot be
// assigned.
const hv_obj_property_t fat_vfs_readonly_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&fat_vfs_get_readonly_obj), hv_const_none, hv_const_none}};

hv_obj_t fat_vfs_get_label(hv_obj_t self_in) {
    fs_user_mount_t *self = self_of(self_in);
    char label[34];
    DWORD serial;
    check(f_getlabel(&self->fatfs, label, &serial));
    return hv_obj_new_str(label, strlen(label));
}
HV_DEFINE_CONST_FUN_OBJ_1(fat_vfs_get_label_obj, fat_vfs_get_label);

hv_obj_t fat_vfs_set_label(hv_obj_t self_in, hv_obj_t label_in) {
    fs_user_mount_t *self = self_of(self_in);
    require_writable(self);
    FRESULT res = f_setlabel(&self->fatfs, hv_obj_str_get_str(label_in));
    // Python's right to write was already checked, so this refusal comes from the engine. It is
    // raised with a text instead of the number from the table.
    if (res == FR_WRITE_PROTECTED) {
        hv_raise_OSError_msg(HV_ERROR_TEXT("Read-only filesystem"));
    }
    check(res);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(fat_vfs_set_label_obj, fat_vfs_set_label);
const hv_obj_property_t fat_vfs_label_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&fat_vfs_get_label_obj), HV_ROM_PTR(&fat_vfs_set_label_obj), hv_const_none}};

// The virtual filesystem calls these by name, so a missing or misspelt entry shows up only when
// the operation is used, not when building.
const hv_rom_map_elem_t fat_vfs_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_mkfs), HV_ROM_PTR(&fat_vfs_mkfs_obj)},
    {HV_ROM_QSTR(HV_QSTR_open), HV_ROM_PTR(&fat_vfs_open_obj)},
    {HV_ROM_QSTR(HV_QSTR_ilistdir), HV_ROM_PTR(&fat_vfs_ilistdir_obj)},
    {HV_ROM_QSTR(HV_QSTR_mkdir), HV_ROM_PTR(&fat_vfs_mkdir_obj)},
    {HV_ROM_QSTR(HV_QSTR_rmdir), HV_ROM_PTR(&fat_vfs_rmdir_obj)},
    {HV_ROM_QSTR(HV_QSTR_chdir), HV_ROM_PTR(&fat_vfs_chdir_obj)},
    {HV_ROM_QSTR(HV_QSTR_getcwd), HV_ROM_PTR(&fat_vfs_getcwd_obj)},
    {HV_ROM_QSTR(HV_QSTR_remove), HV_ROM_PTR(&fat_vfs_remove_obj)},
    {HV_ROM_QSTR(HV_QSTR_rename), HV_ROM_PTR(&fat_vfs_rename_obj)},
    {HV_ROM_QSTR(HV_QSTR_stat), HV_ROM_PTR(&fat_vfs_stat_obj)},
    {HV_ROM_QSTR(HV_QSTR_statvfs), HV_ROM_PTR(&fat_vfs_statvfs_obj)},
    {HV_ROM_QSTR(HV_QSTR_mount), HV_ROM_PTR(&fat_vfs_mount_obj)},
    {HV_ROM_QSTR(HV_QSTR_umount), HV_ROM_PTR(&fat_vfs_umount_obj)},
    {HV_ROM_QSTR(HV_QSTR_utime), HV_ROM_PTR(&fat_vfs_utime_obj)},
    {HV_ROM_QSTR(HV_QSTR_readonly), HV_ROM_PTR(&fat_vfs_readonly_obj)},
    {HV_ROM_QSTR(HV_QSTR_label), HV_ROM_PTR(&fat_vfs_label_obj)},
};
HV_DEFINE_CONST_DICT(fat_vfs_locals, fat_vfs_locals_table);

}  // namespace

// The cast turns a negative result into a huge one, so anything outside the table answers EIO
// instead of reading past it.
int fresult_to_errno(FRESULT res) {
    return (unsigned)res < HV_ARRAY_SIZE(fresult_errno_table) ? fresult_errno_table[res] : HV_EIO;
}

// Does not return. It must not be given FR_OK, which would raise an OSError with number 0; check
// filters that out.
void hv_raise_fresult(FRESULT res) { hv_raise_OSError(fresult_to_errno(res)); }

// The protocol slot lets native code ask what a path is without a method lookup by name; the other
// operations are found through the locals table.
HV_DEFINE_CONST_OBJ_TYPE(hv_fat_vfs_type, HV_QSTR_VfsFat, TYPEFLAG_SPECIAL_ACCESSORS, make_new, fat_vfs_make_new,
    protocol, &fat_vfs_proto, locals_dict, &fat_vfs_locals);
