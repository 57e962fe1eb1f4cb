// fontio.Glyph: a named tuple (bitmap, tile_index, width, height, dx, dy, shift_x, shift_y) describing where a
// glyph lies in its font's bitmap and how it is placed against the pen position.
#pragma once

#include "py/obj.h"

inline constexpr size_t FONTIO_GLYPH_FIELDS = 8;

extern const hv_obj_type_t fontio_glyph_type;

// A Glyph of the fields in order.
hv_obj_t fontio_glyph_new(const hv_obj_t *fields);
