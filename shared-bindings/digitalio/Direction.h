// digitalio.Direction values.
#pragma once

// Tells whether a pin is an input, the zero value, or an output.
typedef enum {
    DIRECTION_INPUT = 0,
    DIRECTION_OUTPUT = 1,
} digitalio_direction_t;
