// busio.SPI: a bus of the device tree (board.SPI() hands out the board's), and its port layer. Transfers
// answer whether they succeeded.
#pragma once

#include "common-hal/busio/SPI.h"

extern const hv_obj_type_t busio_spi_type;

// Idle, unlocked, both configuration records at 100000 Hz, 8-bit words, mode 0.
void common_hal_busio_spi_construct_from_device(busio_spi_obj_t *self, const struct device *spi_device);
// The bus is never deinitialised: these do nothing and deinited answers false.
bool common_hal_busio_spi_deinited(busio_spi_obj_t *self);
void common_hal_busio_spi_deinit(busio_spi_obj_t *self);
void common_hal_busio_spi_mark_deinit(busio_spi_obj_t *self);
void common_hal_busio_spi_never_reset(busio_spi_obj_t *self);
// A configuration that differs from the current one is written to the other record, which becomes current;
// the same one changes nothing. Always succeeds.
bool common_hal_busio_spi_configure(
    busio_spi_obj_t *self, uint32_t baudrate, uint8_t polarity, uint8_t phase, uint8_t bits);
bool common_hal_busio_spi_try_lock(busio_spi_obj_t *self);
bool common_hal_busio_spi_has_lock(busio_spi_obj_t *self);
void common_hal_busio_spi_unlock(busio_spi_obj_t *self);
// Tries to take the lock until `timeout_ms` have passed (0: not at all), running background work between
// attempts; false on timeout or a pending keyboard interrupt.
bool common_hal_busio_spi_wait_for_lock(busio_spi_obj_t *self, uint32_t timeout_ms);
bool common_hal_busio_spi_write(busio_spi_obj_t *self, const uint8_t *data, size_t len);
// Clocks in `len` bytes while sending `write_value` (0: the driver's own fill, without a transmit buffer).
bool common_hal_busio_spi_read(busio_spi_obj_t *self, uint8_t *data, size_t len, uint8_t write_value);
bool common_hal_busio_spi_transfer(busio_spi_obj_t *self, const uint8_t *data_out, uint8_t *data_in, size_t len);
// The current configuration's frequency as requested.
uint32_t common_hal_busio_spi_get_frequency(busio_spi_obj_t *self);
