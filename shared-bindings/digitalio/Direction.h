// digitalio.Direction values.
#pragma once

#include "py/obj.h"

// Tells whether a pin is an input, the zero value, or an output.
typedef enum {
    DIRECTION_INPUT = 0,
    DIRECTION_OUTPUT = 1,
} digitalio_direction_t;

extern const hv_obj_type_t digitalio_direction_type;
