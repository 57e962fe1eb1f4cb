// usb_cdc.Serial: one USB serial channel, over the UART port layer on the channel's CDC-ACM device.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common-hal/usb_cdc/Serial.h"

extern const hv_obj_type_t usb_cdc_serial_type;

void common_hal_usb_cdc_serial_construct_from_device(
    usb_cdc_serial_obj_t *self, const struct device *dev, uint16_t receiver_buffer_size, uint8_t *receiver_buffer);
// A read of 0 bytes answers 0 at once.
size_t common_hal_usb_cdc_serial_read(usb_cdc_serial_obj_t *self, uint8_t *data, size_t len, int *errcode);
size_t common_hal_usb_cdc_serial_write(usb_cdc_serial_obj_t *self, const uint8_t *data, size_t len, int *errcode);
uint32_t common_hal_usb_cdc_serial_get_in_waiting(usb_cdc_serial_obj_t *self);
uint32_t common_hal_usb_cdc_serial_get_out_waiting(usb_cdc_serial_obj_t *self);  // always 0
void common_hal_usb_cdc_serial_reset_input_buffer(usb_cdc_serial_obj_t *self);
uint32_t common_hal_usb_cdc_serial_reset_output_buffer(usb_cdc_serial_obj_t *self);  // nothing to drop
uint32_t common_hal_usb_cdc_serial_flush(usb_cdc_serial_obj_t *self);                // nothing to do
// Seconds; negative: wait forever (the Python layer maps it to None).
hv_float_t common_hal_usb_cdc_serial_get_timeout(usb_cdc_serial_obj_t *self);
void common_hal_usb_cdc_serial_set_timeout(usb_cdc_serial_obj_t *self, hv_float_t timeout);
hv_float_t common_hal_usb_cdc_serial_get_write_timeout(usb_cdc_serial_obj_t *self);
void common_hal_usb_cdc_serial_set_write_timeout(usb_cdc_serial_obj_t *self, hv_float_t write_timeout);
bool common_hal_usb_cdc_serial_get_connected(usb_cdc_serial_obj_t *self);
// The stream control request: poll (3) reports readable (1) when bytes are queued and writable (4)
// always; flush (1) answers 0; anything else fails (-1) with error 22.
uintptr_t common_hal_usb_cdc_serial_ioctl(usb_cdc_serial_obj_t *self, uintptr_t request, uintptr_t arg, int *errcode);
