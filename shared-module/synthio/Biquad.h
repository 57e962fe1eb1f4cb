// The Biquad object: a filter mode and its frequency, Q and gain as block inputs, with the coefficients
// computed from them, recomputed only when an input's value changes.
#pragma once

#include "py/obj.h"
#include "shared-module/synthio/biquad_filter.h"
#include "shared-module/synthio/block.h"

typedef struct synthio_biquad_t {
    hv_obj_base_t base;
    uint8_t mode;  // synthio_filter_mode
    synthio_block_slot_t f0, Q, A;
    hv_float_t cached_W0, cached_Q, cached_A;  // the inputs of the coefficients below
    synthio_biquad_coefficients_t coef;
    bool designed;  // the coefficients have been computed at least once
} synthio_biquad_t;

extern const hv_obj_type_t synthio_biquad_type_obj;

// Reads the inputs for this buffer and recomputes the coefficients when they changed.
void common_hal_synthio_biquad_tick(hv_obj_t self_in);
// Filters `n` samples in place with the current coefficients and `state`.
void synthio_biquad_filter_samples(hv_obj_t self_in, biquad_filter_state *state, int32_t *samples, size_t n);
