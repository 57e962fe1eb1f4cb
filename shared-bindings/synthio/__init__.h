// The synthio module (the block inputs LFO and Math, and MathOperation) and what its types share: the
// waveform argument's checks.
#pragma once

#include "py/obj.h"

// A waveform argument: None (answers false, leaving the view alone) or a readable 'h' buffer of 2 to 16384
// samples (ValueError "%q must be array of type 'h'" / "%q length must be %d-%d", naming "waveform").
bool synthio_parse_waveform(hv_obj_t obj, const int16_t **samples, uint32_t *length);
