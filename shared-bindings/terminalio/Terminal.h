// terminalio.Terminal: a text terminal over a tile grid of glyphs, written as a stream.
#pragma once

#include "py/obj.h"

extern const hv_obj_type_t terminalio_terminal_type;
