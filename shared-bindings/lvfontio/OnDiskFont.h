// lvfontio.OnDiskFont: a font file of the LVGL font converter, its glyphs loaded on demand.
#pragma once

#include "py/obj.h"

extern const hv_obj_type_t lvfontio_ondiskfont_type;
