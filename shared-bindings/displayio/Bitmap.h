// displayio.Bitmap: a two-dimensional array of small unsigned values.
#pragma once

#include "py/obj.h"

extern const hv_obj_type_t displayio_bitmap_type;
