// synthio.LFO: the Python type.
#pragma once

#include "shared-module/synthio/LFO.h"

extern const hv_obj_type_t synthio_lfo_type;
