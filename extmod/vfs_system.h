// What the filesystem glue asks of the system around it: the one interface from this layer upwards. The
// runtime implements these (the internal drive's write rules in supervisor/shared/filesystem.cpp, the SD
// card's chance and its native operations in shared-module/sdcardio and shared-bindings/sdcardio) and the
// port the processor's id; the glue includes no header of those layers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "extmod/vfs_fat.h"

// Whether Python code may write the volume now (not while a USB host may write it, unless protection is
// ignored for boot.py).
bool filesystem_is_writable_by_python(fs_user_mount_t *vfs);
// Whether a USB host may write the volume (storage.remount's readonly=False gives it to Python).
void filesystem_set_writable_by_usb(fs_user_mount_t *vfs, bool usb_writable);
// Called before every path is resolved: the chance to mount an SD card first.
void automount_sd_card(void);
// Whether `bdev` is an SD card (sdcardio.SDCard); if so `dev` gets the card driver's operations, which the
// glue calls directly instead of the object's Python methods.
bool sdcardio_blockdev_init(hv_vfs_blockdev_t *dev, hv_obj_t bdev);
// The filesystem's lock (the port's, over an RTOS mutex; re-entrant for its holder). Every call of the FAT
// engine on a volume over a native disk holds it, and so does anything else that touches such a volume's
// disk or window (the USB drive), because the interpreter, the audio playback thread and the USB
// mass-storage thread share those volumes. Code holding it raises no exception.
void filesystem_lock(void);
void filesystem_unlock(void);
// The processor's unique id, for a new volume's serial number when no random source answers (the port's
// function, as supervisor/port.h declares it).
void port_get_device_id(uint8_t *id, size_t len);
