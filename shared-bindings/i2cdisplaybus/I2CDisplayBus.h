// i2cdisplaybus.I2CDisplayBus: a display transport over I2C at one device address.
#pragma once

#include "common-hal/microcontroller/Pin.h"
#include "py/obj.h"
#include "shared-module/i2cdisplaybus/I2CDisplayBus.h"

extern const hv_obj_type_t i2cdisplaybus_i2cdisplaybus_type;

// Sets up and pulses the reset line (null: none) and probes the address; no answer frees the bus slot and
// raises ValueError "Unable to find I2C Display at %x".
void common_hal_i2cdisplaybus_i2cdisplaybus_construct(
    i2cdisplaybus_i2cdisplaybus_obj_t *self, busio_i2c_obj_t *i2c, uint16_t device_address, const mcu_pin_obj_t *reset);
void common_hal_i2cdisplaybus_i2cdisplaybus_deinit(i2cdisplaybus_i2cdisplaybus_obj_t *self);
