// A waveform as the synthesizer reads it: a view of a Python object's 16-bit samples. The object itself is
// kept beside the view so that the samples stay alive.
#pragma once

#include <stdint.h>

#include "py/obj.h"

inline constexpr uint32_t SYNTHIO_WAVEFORM_MAX_LENGTH = 16384;

typedef struct synthio_waveform_t {
    const int16_t *buf;  // null: none given (the user of the view picks its built-in waveform)
    uint32_t len;        // samples
} synthio_waveform_t;

// The view of `obj`: None gives an empty view; anything else must offer a readable buffer of type 'h' with
// 2 to 16384 samples, else ValueError naming "waveform".
synthio_waveform_t synthio_waveform_parse(hv_obj_t obj);
