// displayio.Palette: a table of colours addressed by bitmap values.
#pragma once

#include "py/obj.h"

extern const hv_obj_type_t displayio_palette_type;
