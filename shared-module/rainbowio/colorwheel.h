// The colour wheel: a position mapped to a 24-bit RGB value, red through green and blue back to red.
#pragma once

#include <stdint.h>

#include "py/obj.h"

// 0xRRGGBB for `position`, taken modulo 256; a negative or non-finite position counts as 0.
uint32_t colorwheel(hv_float_t position);
