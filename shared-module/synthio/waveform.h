// A waveform as the synthesizer reads it: a view of a Python object's 16-bit samples. The object itself is
// kept beside the view so that the samples stay alive.
#pragma once

#include <stdint.h>

#include "py/obj.h"
#include "shared-bindings/synthio/__init__.h"

typedef struct synthio_waveform_t {
    const int16_t *buf;  // null: none given (the user of the view picks its built-in waveform)
    uint32_t len;        // samples
} synthio_waveform_t;

// The view of `obj`: None gives an empty view; anything else must be a waveform (synthio_parse_waveform).
inline synthio_waveform_t synthio_waveform_parse(hv_obj_t obj) {
    synthio_waveform_t w = {nullptr, 0};
    synthio_parse_waveform(obj, &w.buf, &w.len);
    return w;
}
