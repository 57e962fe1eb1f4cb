// The I2C bus record of this port. The bus mutex is held in room only the port sees as one (I2C.cpp checks
// that it fits), so that the layers above need no RTOS header to hold the record.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

struct device;  // the RTOS device record (seen by the port only)

inline constexpr size_t BUSIO_MUTEX_BYTES = 16;

typedef struct {
    hv_obj_base_t base;
    const struct device *i2c_device;
    alignas(8) uint8_t mutex[BUSIO_MUTEX_BYTES];  // re-entrant for the thread holding it
    bool has_lock;
} busio_i2c_obj_t;
