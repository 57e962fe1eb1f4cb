// quenmark_bus_device.i2c_device.I2CDevice: one chip at an address on an I2C bus. The bus is any object
// with the busio.I2C method names; every operation calls those methods by name.
#pragma once

#include <stdint.h>

#include "py/obj.h"

typedef struct {
    hv_obj_base_t base;
    hv_obj_t i2c;  // the bus object (not type-checked)
    uint8_t device_address;
} quenmark_bus_device_i2cdevice_obj_t;

extern const hv_obj_type_t quenmark_bus_device_i2cdevice_type;

void common_hal_quenmark_bus_device_i2cdevice_construct(
    quenmark_bus_device_i2cdevice_obj_t *self, hv_obj_t i2c, uint8_t device_address);
// Calls try_lock() until it answers true, running background work between attempts; a pending keyboard
// interrupt ends the attempts without the lock.
void common_hal_quenmark_bus_device_i2cdevice_lock(quenmark_bus_device_i2cdevice_obj_t *self);
void common_hal_quenmark_bus_device_i2cdevice_unlock(quenmark_bus_device_i2cdevice_obj_t *self);
// Locks, probes the address and unlocks (also when the probe raises); ValueError "No I2C device at
// address: 0x%x" when nothing answers.
void common_hal_quenmark_bus_device_i2cdevice_probe_for_device(quenmark_bus_device_i2cdevice_obj_t *self);

// Slice bounds as the bus methods take them (buffer_bounds.h); an end of SLICE_END_DEFAULT (sys.maxsize) is
// not passed on.
inline constexpr int32_t SLICE_END_DEFAULT = INT32_MAX;

void common_hal_quenmark_bus_device_i2cdevice_readinto(
    quenmark_bus_device_i2cdevice_obj_t *self, hv_obj_t buffer, int32_t start, int32_t end);
void common_hal_quenmark_bus_device_i2cdevice_write(
    quenmark_bus_device_i2cdevice_obj_t *self, hv_obj_t buffer, int32_t start, int32_t end);
void common_hal_quenmark_bus_device_i2cdevice_write_then_readinto(quenmark_bus_device_i2cdevice_obj_t *self,
    hv_obj_t out_buffer, hv_obj_t in_buffer, int32_t out_start, int32_t out_end, int32_t in_start, int32_t in_end);
