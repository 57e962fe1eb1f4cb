// synthio.LFO: a low-frequency oscillator block. Each tick advances its phase by rate x the duration of the
// buffer and reads its waveform there (interpolated between neighbours unless told not to), scaled and
// offset. A `once` LFO runs through its waveform one time and stays at the end.
#pragma once

#include "shared-module/synthio/block.h"

typedef struct synthio_lfo_obj_t {
    synthio_block_base_t base;
    bool once;
    bool interpolate;
    synthio_block_slot_t rate, scale, offset, phase_offset;
    hv_float_t accum;  // phase in 0...1, without the phase offset
    hv_obj_t waveform_obj;
    const int16_t *waveform;  // the waveform's samples (the built-in triangle when waveform_obj is None)
    uint32_t waveform_length;
} synthio_lfo_obj_t;

// The built-in LFO waveform: a 4-sample triangle.
extern const int16_t synthio_lfo_triangle[4];

hv_float_t common_hal_synthio_lfo_tick(hv_obj_t self);
// The LFO's value with the phase advanced by `rate_scale` seconds' worth of its rate (0: not advanced).
hv_float_t synthio_lfo_tick_by(synthio_lfo_obj_t *self, hv_float_t rate_scale);
