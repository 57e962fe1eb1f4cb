// displayio.TileGrid: a rectangle of tiles cut from one bitmap.
#pragma once

#include "py/obj.h"

extern const hv_obj_type_t displayio_tilegrid_type;
