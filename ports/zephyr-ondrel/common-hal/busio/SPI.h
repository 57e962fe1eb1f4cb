// The SPI bus record of this port. The kernel objects (the bus mutex, the two configuration records, the
// completion signal) are held in room only the port sees as them (SPI.cpp checks that they fit), so that the
// layers above need no RTOS header to hold the record.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common-hal/busio/I2C.h"
#include "py/obj.h"

struct device;  // the RTOS device record (seen by the port only)

inline constexpr size_t BUSIO_SPI_CONFIG_BYTES = 12;
inline constexpr size_t BUSIO_SPI_SIGNAL_BYTES = 16;

typedef struct {
    hv_obj_base_t base;
    const struct device *spi_device;
    alignas(8) uint8_t mutex[BUSIO_MUTEX_BYTES];  // re-entrant for the thread holding it
    bool has_lock;
    uint8_t active_config;  // which of the two records is current
    // Two configuration records: a change is written to the record not in use, so the driver always sees
    // a changed configuration at another address.
    alignas(4) uint8_t config[2][BUSIO_SPI_CONFIG_BYTES];
    alignas(8) uint8_t signal[BUSIO_SPI_SIGNAL_BYTES];  // raised by the driver when a transfer completes
} busio_spi_obj_t;
