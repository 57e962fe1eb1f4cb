// fontio.BuiltinFont: a fixed-cell font built into the firmware.
#pragma once

#include "py/obj.h"

extern const hv_obj_type_t fontio_builtinfont_type;
