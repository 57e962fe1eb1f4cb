// synthio.midi_to_hz and synthio.voct_to_hz: note numbers and 1 V/octave control values to frequencies.
#pragma once

#include "py/objfun.h"

extern const hv_obj_fun_builtin_fixed_t synthio_midi_to_hz_obj;
extern const hv_obj_fun_builtin_fixed_t synthio_voct_to_hz_obj;
