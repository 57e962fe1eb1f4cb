// The USB device: a composite full-speed device with the console channel (CDC-ACM, on by default), an
// optional data channel (CDC-ACM, off by default) and the internal drive as a mass-storage disk.
// Channel choices made before usb_init (by boot.py) decide which channels the device has.
#pragma once

// Sets the device up once per power-up, after the boot run. Messages go to the RTOS log; a failure stops
// the set-up there and leaves the board without a USB device.
void usb_init(void);
// Restores the channel defaults (console on, data off); called before every boot run.
void usb_set_defaults(void);
void usb_setup_with_vm(void);  // nothing on this board
bool usb_connected(void);      // always false on this board
bool usb_cdc_console_enabled(void);
bool usb_cdc_data_enabled(void);
void usb_cdc_set_defaults(void);
