// synthio.LFO's tick (see LFO.h).
#include "shared-module/synthio/LFO.h"

#include <math.h>

const int16_t synthio_lfo_triangle[4] = {0, 32767, 0, -32767};

hv_float_t synthio_lfo_tick_by(synthio_lfo_obj_t *self, hv_float_t rate_scale) {
    hv_float_t r = synthio_block_slot_get(&self->rate) * rate_scale;
    hv_float_t po = synthio_block_slot_get(&self->phase_offset);
    hv_float_t a = r + self->accum + po;
    if (!self->once) {
        a = a - floorf(a);
    } else if (r > 0 && a > 0.9999695f) {
        a = 0.9999695f;
    } else if (r < 0 && a < 0) {
        a = 0;
    }
    hv_float_t accum = a - po;
    // A non-finite input would keep the phase undefined for ever; it starts over instead.
    self->accum = isfinite(accum) ? accum : 0;
    const int16_t *w = self->waveform;
    uint32_t n = self->waveform_length;
    hv_float_t s = self->once ? (hv_float_t)(n - 1) * a : (hv_float_t)n * a;
    // The table index stays inside the waveform whatever the phase (a phase offset or a rounding can take
    // it out of 0...1).
    hv_float_t top = (hv_float_t)(n - 1);
    if (!(s >= 0)) s = 0;
    if (s > top && (self->once || s >= (hv_float_t)n)) s = top;
    uint32_t i = (uint32_t)floorf(s);
    if (i > n - 1) i = n - 1;
    hv_float_t v = w[i];
    if (self->interpolate) {
        uint32_t j = i + 1;
        if (j == n) j = self->once ? i : 0;
        hv_float_t f = s - (hv_float_t)i;
        v = w[j] * f + (1 - f) * v;
    }
    return v * (1.0f / 32768) * synthio_block_slot_get(&self->scale) + synthio_block_slot_get(&self->offset);
}

hv_float_t common_hal_synthio_lfo_tick(hv_obj_t self_in) {
    return synthio_lfo_tick_by((synthio_lfo_obj_t *)HV_OBJ_TO_PTR(self_in), synthio_global_rate_scale);
}
