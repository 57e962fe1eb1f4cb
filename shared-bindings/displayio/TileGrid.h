// displayio.TileGrid: a rectangle of tiles cut from one bitmap.
#pragma once

#include "py/obj.h"

extern const hv_obj_type_t displayio_tilegrid_type;

// The tile position an index names: a small integer i is (i mod width, i div width), anything else a
// sequence of two integers (x, y); both are taken as uint16. IndexError "Tile index out of bounds" outside
// width x height tiles (so a grid without tiles rejects every index).
void displayio_tile_position_from_index(hv_obj_t index, uint16_t width, uint16_t height, uint16_t *x, uint16_t *y);
