// Host-side control of the simulated USB device: the cable (bus power), the host side of the
// mass-storage class (an NBD server on a Unix socket) and queries for tests. The `ondrel` command and
// tests use this header; firmware code never does.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "rtos/usb/usbd.h"

// Where the mass-storage class serves its disk when the device is enabled; null (the default): nowhere.
void sim_usb_set_drive_socket(const char *path);
const char *sim_usb_drive_socket(void);

// Plugs (true, the state at power-up) or unplugs the cable. The device's message callback hears of it.
void sim_usb_set_vbus(bool present);
// Whether the controller reports bus power; true on this board. Tests may turn it off.
void sim_usb_set_vbus_detect(bool on);

// The device passed to usbd_init, or null; whether it is enabled; whether a class instance is registered.
const struct usbd_context *sim_usb_device(void);
bool sim_usb_enabled(void);
bool sim_usb_class_registered(const char *name);
// Unplugs the device and forgets it, its descriptors and classes, so a test can set up another.
void sim_usb_reset(void);

// The mass-storage host side on its own: serves the registered disk `disk_name` as the NBD export of
// the same name on `path`, calling the disk's operations from a mass-storage thread as USB requests
// would (a status request before every command that writes, one sector per read or write call, and a
// synchronise after each write command). Null when the socket cannot be opened (the reason is logged).
struct sim_msc_server;
sim_msc_server *sim_msc_serve(const char *disk_name, const struct usbd_msc_lun *lun, const char *path);
void sim_msc_stop(sim_msc_server *server);

// Bytes from the host on CDC-ACM channel `index`, delivered in interrupt context as received bytes are.
void sim_cdc_acm_inject(int index, const uint8_t *data, size_t len);

// The pty of the data channel (CDC-ACM 1) once the host has attached it, else null.
const char *sim_cdc_acm_data_pty(void);

// Used by the device stack: attach or detach a CDC-ACM class instance (0 or 1) to the host.
void sim_cdc_acm_attach(int index, bool attached);
