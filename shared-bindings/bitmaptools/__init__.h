// The bitmaptools module: its enumerations BlendMode and DitherAlgorithm.
#pragma once

#include "py/obj.h"

extern const hv_obj_type_t bitmaptools_blendmode_type;
extern const hv_obj_type_t bitmaptools_dither_algorithm_type;
