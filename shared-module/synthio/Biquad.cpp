#include "shared-module/synthio/Biquad.h"

#include <string.h>

namespace {

bool same_bits(hv_float_t a, hv_float_t b) { return memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

void common_hal_synthio_biquad_tick(hv_obj_t self_in) {
    synthio_biquad_t *self = (synthio_biquad_t *)HV_OBJ_TO_PTR(self_in);
    hv_float_t W0 = synthio_block_slot_get(&self->f0) * synthio_global_W_scale;
    hv_float_t Q = synthio_block_slot_get(&self->Q);
    bool gain_mode =
        self->mode == SYNTHIO_PEAKING_EQ || self->mode == SYNTHIO_LOW_SHELF || self->mode == SYNTHIO_HIGH_SHELF;
    hv_float_t A = gain_mode ? synthio_block_slot_get(&self->A) : 0;
    if (self->designed && same_bits(W0, self->cached_W0) && same_bits(Q, self->cached_Q)
        && same_bits(A, self->cached_A)) {
        return;
    }
    self->cached_W0 = W0;
    self->cached_Q = Q;
    self->cached_A = A;
    synthio_biquad_design(&self->coef, self->mode, W0, Q, A);
    self->designed = true;
}

void synthio_biquad_filter_samples(hv_obj_t self_in, biquad_filter_state *state, int32_t *samples, size_t n) {
    synthio_biquad_t *self = (synthio_biquad_t *)HV_OBJ_TO_PTR(self_in);
    synthio_biquad_filter_run(&self->coef, state, samples, n);
}
