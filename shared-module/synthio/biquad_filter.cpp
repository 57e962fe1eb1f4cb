/*
 * Designs biquad filters in floating point and runs them in Q15 integers. The design approximates
 * the cosine and sine of W0, builds the numerator and denominator for the mode, and divides by a0
 * so that the filter loop needs no such division. The loop keeps its history in the caller's
 * state, which lets one voice continue smoothly from buffer to buffer.
 */
#include "shared-module/synthio/biquad_filter.h"

#include <math.h>
#include <string.h>

namespace {

// A coefficient in Q15. Degenerate designs (Q = 0, A = 0, non-finite inputs) give non-finite values; they
// become 0 or the nearest representable coefficient instead of an undefined conversion.
int32_t q15(float v) {
    float r = roundf(v * 32768);
    if (!(r == r)) {
        return 0;
    }
    // As a float this constant is 2147483648, the first value too large for int32_t, so the
    // comparison has to include equality.
    if (r >= 2147483647.0f) {
        return INT32_MAX;
    }
    if (r <= -2147483648.0f) {
        return INT32_MIN;
    }
    return (int32_t)r;
}

// One step of the fast inverse square root, times A.
float fast_sqrt(float A) {
    uint32_t bits;
    memcpy(&bits, &A, sizeof bits);
    // Subtracting half the bit pattern halves and negates the exponent, giving a rough 1 /
    // sqrt(A), which one Newton step refines. Multiplying by A then yields the root; for A = 1 the
    // result is about 0.9983.
    bits = 0x5F3759DF - bits / 2;
    float y;
    memcpy(&y, &bits, sizeof y);
    y = y * (1.5f - 0.5f * A * y * y);
    return A * y;
}

}  // namespace

void synthio_biquad_design(synthio_biquad_coefficients_t *out, uint8_t mode, float W0, float Q, float A) {
    // Maps W0 from 0 to half pi onto -1 to 1. The even powers in c and the odd powers in s then
    // serve both functions: the sum is the cosine, the difference the sine. At a quarter pi x is
    // 0, and both are 0.7070859.
    float x = (float)(W0 * 1.2732395447351628 - 1.0);
    float x2 = x * x;
    float c = 0.0109f * x2 * x2 - 0.21798592f * x2 + 0.7070859f;
    float s = -0.00171961f * x2 * x2 * x + 0.05707685f * x2 * x - 0.55535724f * x;
    float C = c + s;
    float S = c - s;

    float alpha = S / (2 * Q);
    // Peaking and shelf modes replace these denominator terms below; the other modes use them as
    // they are.
    float a0 = 1 + alpha, a1 = -2 * C, a2 = 1 - alpha;
    float b0, b1, b2;
    float sqrtA = fast_sqrt(A);
    float k = 2 * sqrtA * alpha;

    switch (mode) {
        case SYNTHIO_HIGH_PASS:
            b0 = (1 + C) / 2;
            b1 = -(1 + C);
            b2 = b0;
            break;
        case SYNTHIO_BAND_PASS:
            b0 = alpha;
            b1 = 0;
            b2 = -alpha;
            break;
        case SYNTHIO_NOTCH:
            b0 = 1;
            b1 = -2 * C;
            b2 = 1;
            break;
        case SYNTHIO_PEAKING_EQ:
            b0 = 1 + alpha * A;
            b1 = -2 * C;
            b2 = 1 - alpha * A;
            a0 = 1 + alpha / A;
            a1 = -2 * C;
            a2 = 1 - alpha / A;
            break;
        case SYNTHIO_LOW_SHELF:
            b0 = A * ((A + 1) - (A - 1) * C + k);
            b1 = 2 * A * ((A - 1) - (A + 1) * C);
            b2 = A * ((A + 1) - (A - 1) * C - k);
            a0 = (A + 1) + (A - 1) * C + k;
            a1 = -2 * ((A - 1) + (A + 1) * C);
            a2 = (A + 1) + (A - 1) * C - k;
            break;
        case SYNTHIO_HIGH_SHELF:
            b0 = A * ((A + 1) + (A - 1) * C + k);
            b1 = -2 * A * ((A - 1) + (A + 1) * C);
            b2 = A * ((A + 1) + (A - 1) * C - k);
            a0 = (A + 1) - (A - 1) * C + k;
            a1 = 2 * ((A - 1) - (A + 1) * C);
            a2 = (A + 1) - (A - 1) * C - k;
            break;
        default:  // low pass
            b0 = (1 - C) / 2;
            b1 = 1 - C;
            b2 = b0;
            break;
    }

    float r = 1 / a0;
    // A low pass with C = S = Q = 0.7070859 has alpha 0.5 and a0 1.5, so a1 becomes -30893, a2
    // 10923, b0 and b2 3199, and b1 6399.
    out->a1 = q15(a1 * r);
    out->a2 = q15(a2 * r);
    out->b0 = q15(b0 * r);
    out->b1 = q15(b1 * r);
    out->b2 = q15(b2 * r);
}

void synthio_biquad_filter_reset(biquad_filter_state *st) {
    st->x[0] = 0;
    st->x[1] = 0;
}

void synthio_biquad_filter_run(
    const synthio_biquad_coefficients_t *c, biquad_filter_state *st, int32_t *samples, size_t n) {
    int32_t x1 = st->x[0], x2 = st->x[1], y1 = st->y[0], y2 = st->y[1];
    for (size_t i = 0; i < n; i++) {
        int32_t x = samples[i];
        // Wrapping 32-bit sums, as the board's multiply-accumulate gives them; unsigned arithmetic keeps that
        // defined here.
        uint32_t sum = (uint32_t)c->b0 * (uint32_t)x + (uint32_t)c->b1 * (uint32_t)x1 + (uint32_t)c->b2 * (uint32_t)x2
                       - (uint32_t)c->a1 * (uint32_t)y1 - (uint32_t)c->a2 * (uint32_t)y2 + 16384u;
        // Division truncates toward zero, unlike a shift: with the 16384 already added, 1.6 gives
        // 68813 / 32768 = 2, but -1.6 gives -36045 / 32768 = -1.
        int32_t y = (int32_t)sum / 32768;
        // Clamping comes before y enters the history, so the feedback uses the same limited value
        // as the output.
        if (y < -32768) {
            y = -32768;
        } else if (y > 32767) {
            y = 32767;
        }
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        samples[i] = y;
    }
    st->x[0] = x1;
    st->x[1] = x2;
    st->y[0] = y1;
    st->y[1] = y2;
}
