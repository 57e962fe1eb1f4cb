// The biquad filter's design (the Audio EQ Cookbook formulas in single precision, with polynomial sine and
// cosine) and its filtering of int32 samples in Q15 fixed point.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Values of FilterMode; any other value designs a low-pass filter.
enum synthio_filter_mode : uint8_t {
    SYNTHIO_LOW_PASS = 0,
    SYNTHIO_HIGH_PASS = 1,
    SYNTHIO_BAND_PASS = 2,
    SYNTHIO_NOTCH = 3,
    SYNTHIO_PEAKING_EQ = 4,
    SYNTHIO_LOW_SHELF = 5,
    SYNTHIO_HIGH_SHELF = 6,
};

// Q15 coefficients, already divided by a0.
typedef struct synthio_biquad_coefficients_t {
    int32_t a1, a2, b0, b1, b2;
} synthio_biquad_coefficients_t;

// The last two inputs (x[0] newest) and outputs (y[0] newest) of one filtered voice.
typedef struct biquad_filter_state {
    int32_t x[2];
    int32_t y[2];
} biquad_filter_state;

// Coefficients for angular frequency W0 (radians per sample), quality Q and gain A (read by the peaking and
// shelf modes only).
void synthio_biquad_design(synthio_biquad_coefficients_t *out, uint8_t mode, float W0, float Q, float A);
// Clears the inputs of the state; its outputs are kept.
void synthio_biquad_filter_reset(biquad_filter_state *st);
// Filters `n` samples in place.
void synthio_biquad_filter_run(
    const synthio_biquad_coefficients_t *c, biquad_filter_state *st, int32_t *samples, size_t n);
