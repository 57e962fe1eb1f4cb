// The internal drive: bringing it up at start, who may write it (the USB host or Python code), the
// periodic flush, and claims by the USB host.
#pragma once

#include <stdbool.h>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "extmod/vfs_system.h"  // the write rules the filesystem glue asks for

// Mounts the drive at "/" (formatting it with the starter files when blank and `create_allowed`, or always
// with `force_create`); false when there is no usable filesystem.
bool filesystem_init(bool create_allowed, bool force_create);
// Flushes the drive and releases the flash RAM cache (before and after every run); false when the writes
// could not be put in place.
bool filesystem_flush(void);
// The USB host wrote the drive (mass-storage thread). Its writes may have made a new volume (another
// layout, another FAT) that the mounted view of the drive knows nothing about.
void filesystem_note_host_write(void);
// At the start of a run, when no file is open: if the host wrote the drive since the last mount, mounts
// the volume again from the disk, so the run sees what the host left. A volume that does not mount stays
// unmounted and every access tries again.
void filesystem_remount_if_changed_by_host(void);
bool filesystem_present(void);
// The internal drive, or null when it is absent.
fs_user_mount_t *filesystem_ondrel(void);
// The flush countdown (every supervisor tick while enabled) and the flush it requests (background loop).
void filesystem_tick(void);
void filesystem_background(void);

void filesystem_set_concurrent_write_protection(fs_user_mount_t *vfs, bool concurrent_write_protection);
void filesystem_set_ignore_write_protection(fs_user_mount_t *vfs, bool ignore_write_protection);
bool filesystem_is_writable_by_usb(fs_user_mount_t *vfs);
void filesystem_set_internal_writable_by_usb(bool usb_writable);
void filesystem_set_internal_concurrent_write_protection(bool concurrent_write_protection);

// The filesystem holding `path` (a str) and the path inside it, or null when no mounted VfsFat covers it.
fs_user_mount_t *filesystem_for_path(const char *path_in, const char **path_under_mount);
// Claims the drive for the USB host (false when already claimed); releases the claim.
bool blockdev_lock(fs_user_mount_t *vfs);
void blockdev_unlock(fs_user_mount_t *vfs);

// Sets up `vfs` as the internal flash device (supervisor/shared/flash.cpp).
void supervisor_flash_init_vfs(fs_user_mount_t *vfs);

// The internal drive's mount record ("/"), or null when the drive is absent; the cycle makes it the mount
// table (and the current-directory mount) of every run.
hv_vfs_mount_t *filesystem_ondrel_mount(void);
