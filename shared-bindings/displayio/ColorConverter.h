// displayio.ColorConverter: converts raw colour values into a display's native format.
#pragma once

#include "py/obj.h"

extern const hv_obj_type_t displayio_colorconverter_type;
