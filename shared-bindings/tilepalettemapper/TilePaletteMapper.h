// tilepalettemapper.TilePaletteMapper: a shader wrapper that gives every tile of a grid its own colour mapping.
#pragma once

#include "py/obj.h"

extern const hv_obj_type_t tilepalettemapper_tilepalettemapper_type;
