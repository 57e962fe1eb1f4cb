// displayio.Colorspace: the enumeration of input colour spaces.
#pragma once

#include "py/obj.h"

extern const hv_obj_type_t displayio_colorspace_type;

// The member object of a colour-space value.
hv_obj_t displayio_colorspace_member(uint8_t value);
