// Float to text: the shortest text that reads back to the stored float (repr precision, 99), or a given
// number of digits, in "e", "f" or "g" style. Only 32-bit integer mantissas and single-precision scaling.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

// Mode flags of the formatter (one mode bit and the lower-case bit).
enum : uint8_t {
    FMT_MODE_E = 0x01,
    FMT_MODE_G = 0x02,
    FMT_MODE_F = 0x04,
    FMT_E_CASE = 0x20,
};

// Precision that selects the shortest text that reads back.
inline constexpr int HV_FLOAT_REPR_PREC = 99;

// Writes the text of f with a terminating NUL and answers its length. fmt: 'e', 'f', 'g' (upper case for
// upper-case output; other letters act as 'e'); prec: digits, negative for the default 6, 99 for repr;
// sign: written before non-negative values ('+', ' ', or 0). buf_size must be at least 19.
int hv_format_float(hv_float_t f, char *buf, size_t buf_size, char fmt, int prec, char sign);
// Writes one candidate text at s (after any sign already in buf); answers the length counted from buf.
int hv_format_mantissa(uint32_t mantissa, uint32_t mantissa_cap, char *buf, char *s, int num_digits, int max_exp_zeros,
    int trailing_zeros, int dec, int e, int mode_flags);
