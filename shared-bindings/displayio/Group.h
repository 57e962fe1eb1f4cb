// displayio.Group: an ordered list of layers with an offset and a scale.
#pragma once

#include "py/obj.h"

extern const hv_obj_type_t displayio_group_type;
