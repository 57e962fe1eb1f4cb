// The USB serial channel objects of this port.
#pragma once

#include "common-hal/usb_cdc/Serial.h"

extern usb_cdc_serial_obj_t usb_cdc_console_obj;
extern usb_cdc_serial_obj_t usb_cdc_data_obj;
// What usb_cdc.console and usb_cdc.data hold: the channel object, or null for None. Set by usb_init.
extern usb_cdc_serial_obj_t *usb_cdc_console;
extern usb_cdc_serial_obj_t *usb_cdc_data;
// The channel the console layer writes to and reads from; null when the console channel is off.
extern busio_uart_obj_t *usb_console;
