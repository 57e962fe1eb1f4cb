// audiocore.RawSample: the Python type.
#pragma once

#include "shared-module/audiocore/RawSample.h"

extern const hv_obj_type_t audioio_rawsample_type;
