// audiocore.WaveFile: the Python type.
#pragma once

#include "shared-module/audiocore/WaveFile.h"

extern const hv_obj_type_t audioio_wavefile_type;
