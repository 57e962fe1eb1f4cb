// busio.I2C: a bus of the device tree (board.I2C() hands out the board's), and its port layer. Transfers
// answer 0 or a negative code (-95 not supported, -16 busy, -5 any other failure).
#pragma once

#include "common-hal/busio/I2C.h"

extern const hv_obj_type_t busio_i2c_type;

void common_hal_busio_i2c_construct_from_device(busio_i2c_obj_t *self, const struct device *i2c_device);
// The bus is never deinitialised: deinit does nothing and deinited answers false.
bool common_hal_busio_i2c_deinited(busio_i2c_obj_t *self);
void common_hal_busio_i2c_deinit(busio_i2c_obj_t *self);
void common_hal_busio_i2c_never_reset(busio_i2c_obj_t *self);
// Takes the bus mutex without waiting (again for the thread holding it: each success needs an unlock).
bool common_hal_busio_i2c_try_lock(busio_i2c_obj_t *self);
bool common_hal_busio_i2c_has_lock(busio_i2c_obj_t *self);
void common_hal_busio_i2c_unlock(busio_i2c_obj_t *self);
// True when an empty write to `addr` is acknowledged.
bool common_hal_busio_i2c_probe(busio_i2c_obj_t *self, uint8_t addr);
int common_hal_busio_i2c_write(busio_i2c_obj_t *self, uint16_t addr, const uint8_t *data, size_t len);
// A length of 0 succeeds without a transfer.
int common_hal_busio_i2c_read(busio_i2c_obj_t *self, uint16_t addr, uint8_t *data, size_t len);
// A write, then a repeated start and a read, as one transfer.
int common_hal_busio_i2c_write_read(
    busio_i2c_obj_t *self, uint16_t addr, uint8_t *out_data, size_t out_len, uint8_t *in_data, size_t in_len);
