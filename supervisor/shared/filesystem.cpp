// The internal drive: mounting it at "/" (formatting it with the starter files when blank), who may write
// it, the periodic flush and the USB host's claim.
#include "supervisor/filesystem.h"

#include <string.h>

#include "extmod/vfs.h"
#include "py/runtime.h"
#include "shared-module/sdcardio/automount.h"
#include "supervisor/flash.h"
#include "supervisor/shared/hooks.h"

namespace {

fs_user_mount_t _ondrel_usermount;
hv_vfs_mount_t _ondrel_vfs;

// Supervisor ticks until the next periodic flush, and whether the tick asked for one.
volatile uint32_t filesystem_flush_interval_ms = 1000;
volatile bool filesystem_flush_requested = false;

// Set by the mass-storage thread on every host write, cleared by the main thread when it remounts.
volatile bool host_wrote_drive = false;

// Creates `path` (create-always) holding `text`; answers whether that worked.
bool make_file(FATFS *fs, const char *path, const char *text) {
    FIL fp;
    if (f_open(fs, &fp, path, FA_WRITE | FA_CREATE_ALWAYS) != FR_OK) {
        return false;
    }
    fp.flag |= 0x40;  // modified: close writes the new entry out even for an empty file
    UINT written = 0;
    size_t len = strlen(text);
    FRESULT res = len > 0 ? f_write(&fp, text, (UINT)len, &written) : FR_OK;
    FRESULT closed = f_close(&fp);
    return res == FR_OK && closed == FR_OK && written == len;
}

// Formats the drive and writes the starter contents; false when formatting or a required directory fails.
bool make_default_drive(fs_user_mount_t *vfs) {
    FATFS *fs = &vfs->fatfs;
    uint8_t work[512];
    if (f_mkfs(fs, FM_ANY, 0, work, sizeof work) != FR_OK) {
        return false;
    }
    if (supervisor_flash_flush() != 0) {
        return false;
    }
    if (f_setlabel(fs, "ONDREL") != FR_OK) {
        return false;
    }
    if (f_mkdir(fs, "/.fseventsd") != FR_OK) {
        return false;
    }
    make_file(fs, "/.fseventsd/no_log", "");
    make_file(fs, "/.metadata_never_index", "");
    make_file(fs, "/.Trashes", "");
    make_file(fs, "/.Trash-1000", "");
    f_mkdir(fs, "/sd");
    make_file(fs, "/sd/placeholder.txt", "SD cards mounted at /sd will hide this file from Python.\n");
    make_file(fs, "/settings.toml", "");
    make_file(fs, "/code.py", "print(\"Hello World!\")\n");
    if (f_mkdir(fs, "/lib") != FR_OK) {
        return false;
    }
    return supervisor_flash_flush() == 0;
}

void set_flag(fs_user_mount_t *vfs, uint16_t flag, bool on) {
    if (on) {
        vfs->blockdev.flags |= flag;
    } else {
        vfs->blockdev.flags &= (uint16_t)~flag;
    }
}

}  // namespace

bool filesystem_init(bool create_allowed, bool force_create) {
    fs_user_mount_t *vfs = &_ondrel_usermount;
    vfs->blockdev.flags = 0;
    supervisor_flash_init_vfs(vfs);
    _ondrel_vfs.len = 0;
    FRESULT res = f_mount(&vfs->fatfs);
    if (res == FR_NO_FILESYSTEM && !create_allowed && !force_create) {
        return false;
    }
    if (res != FR_OK && res != FR_NO_FILESYSTEM && !force_create) {
        return false;
    }
    if (res != FR_OK || force_create) {
        if (!make_default_drive(vfs)) {
            return false;
        }
    }
    _ondrel_vfs.str = "/";
    _ondrel_vfs.len = 1;
    _ondrel_vfs.obj = HV_OBJ_FROM_PTR(vfs);
    _ondrel_vfs.next = nullptr;
    sdcardio_init();
    return true;
}

void filesystem_tick(void) {
    if (filesystem_flush_interval_ms == 0) {
        return;
    }
    filesystem_flush_interval_ms = filesystem_flush_interval_ms - 1;
    if (filesystem_flush_interval_ms <= 1) {
        filesystem_flush_requested = true;
        filesystem_flush_interval_ms = 1000;
    }
}

namespace {
// While Python code may write the drive, its writes are put in place when the FAT engine syncs (at the end
// of each of its operations, a file's flush or close): only then is the engine's view of the volume whole.
// A flush between those points could put a file's new clusters in place without the entry that owns them.
// The writes wait in the flash's write log meanwhile. The USB host's writes are flushed at any time.
bool flush_unless_python_writes(void) {
    if (filesystem_is_writable_by_python(&_ondrel_usermount)) {
        return true;
    }
    bool ok = supervisor_flash_flush() == 0;
    return supervisor_flash_release_cache() == 0 && ok;
}
}  // namespace

void filesystem_background(void) {
    if (!filesystem_flush_requested) {
        return;
    }
    filesystem_flush_interval_ms = 1000;
    flush_unless_python_writes();
    filesystem_flush_requested = false;
}

bool filesystem_flush(void) {
    filesystem_flush_interval_ms = 1000;
    return flush_unless_python_writes();
}

void filesystem_note_host_write(void) { host_wrote_drive = true; }

void filesystem_remount_if_changed_by_host(void) {
    if (!host_wrote_drive || !filesystem_present()) {
        return;
    }
    // Cleared first: a write that comes while the volume is read again asks for another remount.
    host_wrote_drive = false;
    // Not f_umount: it would write the old view's cached sector and free-cluster record over the host's
    // volume. Mounting again drops them and reads the boot sector afresh.
    f_mount(&_ondrel_usermount.fatfs);
}

bool filesystem_present(void) { return _ondrel_vfs.len > 0; }

fs_user_mount_t *filesystem_ondrel(void) { return filesystem_present() ? &_ondrel_usermount : nullptr; }

// The mount record of the internal drive, for the cycle to put in the interpreter's mount table.
hv_vfs_mount_t *filesystem_ondrel_mount(void) { return filesystem_present() ? &_ondrel_vfs : nullptr; }

void filesystem_set_writable_by_usb(fs_user_mount_t *vfs, bool usb_writable) {
    set_flag(vfs, BLOCKDEV_USB_WRITABLE, usb_writable);
}

void filesystem_set_concurrent_write_protection(fs_user_mount_t *vfs, bool concurrent_write_protection) {
    set_flag(vfs, BLOCKDEV_CONCURRENT_PROTECTION, concurrent_write_protection);
}

void filesystem_set_ignore_write_protection(fs_user_mount_t *vfs, bool ignore_write_protection) {
    set_flag(vfs, BLOCKDEV_IGNORE_PROTECTION, ignore_write_protection);
}

bool filesystem_is_writable_by_python(fs_user_mount_t *vfs) {
    uint16_t f = vfs->blockdev.flags;
    return (f & BLOCKDEV_IGNORE_PROTECTION) || !((f & BLOCKDEV_USB_WRITABLE) && (f & BLOCKDEV_CONCURRENT_PROTECTION));
}

bool filesystem_is_writable_by_usb(fs_user_mount_t *vfs) {
    uint16_t f = vfs->blockdev.flags;
    return (f & BLOCKDEV_IGNORE_PROTECTION) || (f & BLOCKDEV_USB_WRITABLE) || !(f & BLOCKDEV_CONCURRENT_PROTECTION);
}

void filesystem_set_internal_writable_by_usb(bool usb_writable) {
    filesystem_set_writable_by_usb(&_ondrel_usermount, usb_writable);
}

void filesystem_set_internal_concurrent_write_protection(bool concurrent_write_protection) {
    filesystem_set_concurrent_write_protection(&_ondrel_usermount, concurrent_write_protection);
}

fs_user_mount_t *filesystem_for_path(const char *path_in, const char **path_under_mount) {
    hv_vfs_mount_t *vfs = hv_vfs_lookup_path(path_in, path_under_mount);
    if (vfs == HV_VFS_ROOT || vfs == HV_VFS_NONE || !hv_obj_is_type(vfs->obj, &hv_fat_vfs_type)) {
        return nullptr;
    }
    return (fs_user_mount_t *)HV_OBJ_TO_PTR(vfs->obj);
}

bool blockdev_lock(fs_user_mount_t *vfs) {
    if (vfs->blockdev.flags & BLOCKDEV_USB_LOCKED) {
        return false;
    }
    vfs->blockdev.flags |= BLOCKDEV_USB_LOCKED;
    return true;
}

void blockdev_unlock(fs_user_mount_t *vfs) { vfs->blockdev.flags &= (uint16_t)~BLOCKDEV_USB_LOCKED; }
