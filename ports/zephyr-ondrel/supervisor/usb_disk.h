// The internal drive as the USB host's mass-storage disk ("ONDREL").
#pragma once

#include "rtos/storage/disk_access.h"

// `locked`: the host has claimed the drive (set once, never cleared). `content_write`: the host wrote at
// or beyond the volume's first FAT sector since the last synchronisation.
struct usb_disk_state {
    bool locked;
    bool content_write;
};
extern usb_disk_state usb_disk;

// The disk record registered with the RTOS disk layer by usb_init.
extern struct disk_info usb_msc_disk;
