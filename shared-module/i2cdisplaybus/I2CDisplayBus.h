// The I2C display transport record: the I2C bus, the device address and an optional reset line.
#pragma once

#include <stdint.h>

#include "common-hal/busio/I2C.h"
#include "common-hal/digitalio/DigitalInOut.h"
#include "py/obj.h"
#include "shared-module/displayio/bus_core.h"

typedef struct {
    hv_obj_base_t base;
    busio_i2c_obj_t *bus;                // the I2C object in use: the program's or inline_bus
    busio_i2c_obj_t inline_bus;          // the bus kept alive here once the program's own object is gone
    digitalio_digitalinout_obj_t reset;  // base.type None without a reset line
    uint16_t address;
} i2cdisplaybus_i2cdisplaybus_obj_t;

bool common_hal_i2cdisplaybus_i2cdisplaybus_reset(hv_obj_t self);
bool common_hal_i2cdisplaybus_i2cdisplaybus_bus_free(hv_obj_t self);
bool common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction(hv_obj_t self);
void common_hal_i2cdisplaybus_i2cdisplaybus_send(hv_obj_t self, display_byte_type_t data_type,
    display_chip_select_behavior_t chip_select, const uint8_t *data, uint32_t data_length);
void common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction(hv_obj_t self);
void common_hal_i2cdisplaybus_i2cdisplaybus_collect_ptrs(hv_obj_t self);
void i2cdisplaybus_i2cdisplaybus_reset_bus(i2cdisplaybus_i2cdisplaybus_obj_t *self);
