// synthio.Biquad and synthio.FilterMode: the Python types.
#pragma once

#include "shared-module/synthio/Biquad.h"

extern const hv_obj_type_t synthio_filter_mode_type;
