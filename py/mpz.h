// Arbitrary-precision integers: sign and magnitude over 16-bit digits.
//
// Invariants of an mpz_t:
// - dig[0 .. len-1] is the magnitude, least significant digit first; dig[len - 1] != 0 when len > 0;
//   len == 0 is the value zero, and zero is never negative (neg == 0).
// - alloc digits are available at dig; len <= alloc.
// - fixed_dig: dig is a caller's buffer (usually on the stack). Such a number is never grown or freed; an
//   operation that would need more digits than alloc is a caller error (assertion).
// - Heap digit arrays are grown exactly to what an operation needs, never below 2 digits.
//
// Bitwise operations act as on infinite two's-complement numbers although the stored form is sign and
// magnitude. Every *_inpl function writes `dest`, which may be one of the operands.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

typedef uint16_t mpz_dig_t;
typedef uint32_t mpz_dbl_dig_t;
typedef int32_t mpz_dbl_dig_signed_t;
inline constexpr unsigned MPZ_DIG_SIZE = 16;
inline constexpr mpz_dbl_dig_t MPZ_DIG_MASK = 0xFFFF;
// Digits for a machine word and for a 64-bit integer.
inline constexpr size_t MPZ_NUM_DIG_FOR_INT = 2;
inline constexpr size_t MPZ_NUM_DIG_FOR_LL = 4;

typedef struct mpz_t {
    size_t neg : 1;
    size_t fixed_dig : 1;
    size_t alloc : 30;
    size_t len;
    mpz_dig_t *dig;
} mpz_t;
static_assert(sizeof(mpz_t) == 12, "an mpz is three words");

void mpz_init_zero(mpz_t *z);
void mpz_init_from_int(mpz_t *z, hv_int_t val);
// Uses the caller's `dig` buffer of `dig_alloc` digits (at least 2 for a machine word).
void mpz_init_fixed_from_int(mpz_t *z, mpz_dig_t *dig, size_t dig_alloc, hv_int_t val);
void mpz_deinit(mpz_t *z);  // frees a heap digit array

void mpz_set(mpz_t *dest, const mpz_t *src);
void mpz_set_from_int(mpz_t *z, hv_int_t src);
void mpz_set_from_ll(mpz_t *z, long long i, bool is_signed);
// Exact value of the float truncated toward zero; NaN and infinities are the caller's to refuse (they give 0).
void mpz_set_from_float(mpz_t *z, hv_float_t src);
// Horner's scheme over the digits of `str` in `base` (2..36), skipping "_"; stops at the first character
// that is not a digit of the base. Answers the number of characters used.
size_t mpz_set_from_str(mpz_t *z, const char *str, size_t len, bool neg, unsigned base);
// Value of a digit character in bases up to 36 ("0"-"9", then "a"-"z" in either case); 36 for anything else.
inline unsigned mpz_digit_value(char c) {
    unsigned u = (unsigned char)c;
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    u |= 0x20;
    return (u >= 'a' && u <= 'z') ? u - 'a' + 10 : 36;
}
// An unsigned number of `len` bytes.
void mpz_set_from_bytes(mpz_t *z, bool big_endian, size_t len, const uint8_t *buf);

inline bool mpz_is_zero(const mpz_t *z) { return z->len == 0; }
inline bool mpz_is_neg(const mpz_t *z) { return z->neg != 0; }
inline bool mpz_is_odd(const mpz_t *z) { return z->len > 0 && (z->dig[0] & 1) != 0; }
inline size_t mpz_max_num_bits(const mpz_t *z) { return z->len * MPZ_DIG_SIZE; }
// Number of bits of the magnitude (0 for zero).
size_t mpz_num_bits(const mpz_t *z);

// A new heap number equal to `src` (mpz_free releases it, digits included).
mpz_t *mpz_clone(const mpz_t *src);
void mpz_free(mpz_t *z);

// Negative, zero or positive as lhs is below, equal to or above rhs.
int mpz_cmp(const mpz_t *lhs, const mpz_t *rhs);

void mpz_abs_inpl(mpz_t *dest, const mpz_t *z);
void mpz_neg_inpl(mpz_t *dest, const mpz_t *z);
void mpz_not_inpl(mpz_t *dest, const mpz_t *z);  // -(z + 1)
void mpz_shl_inpl(mpz_t *dest, const mpz_t *lhs, hv_uint_t rhs);
void mpz_shr_inpl(mpz_t *dest, const mpz_t *lhs, hv_uint_t rhs);  // rounds toward minus infinity
void mpz_add_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_sub_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_and_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_or_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_xor_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_mul_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
// rhs must not be negative (negative exponents are done in floating point by the caller).
void mpz_pow_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
// Floor division: quo = floor(lhs / rhs), rem = lhs - quo * rhs (the divisor's sign). rhs must be non-zero.
// quo and rem must be distinct and distinct from the operands; rem may be null when only the quotient is wanted.
void mpz_divmod_inpl(mpz_t *dest_quo, mpz_t *dest_rem, const mpz_t *lhs, const mpz_t *rhs);

// Low 32 bits of the magnitude (built from the top digit down, wrapping), negated for negative values.
hv_int_t mpz_hash(const mpz_t *z);
// The same bits as mpz_hash: the low 32 bits of the magnitude with the sign applied.
hv_int_t mpz_as_int_truncated(const mpz_t *z);
// True with the value when the magnitude is below 2^31.
bool mpz_as_int_checked(const mpz_t *z, hv_int_t *value);
// True with the value when z is non-negative and below 2^32.
bool mpz_as_uint_checked(const mpz_t *z, hv_uint_t *value);
// `len` bytes of z in two's complement, padded with 0x00 (or 0xFF for negative values); bytes beyond `len`
// are cut off. Answers false when the value did not fit.
bool mpz_as_bytes(const mpz_t *z, bool big_endian, size_t len, uint8_t *buf);
// Nearest single float by Horner's scheme from the top digit; large values become infinity.
hv_float_t mpz_as_float(const mpz_t *z);
// Text of z in `base` (2..36) into `str`, which must hold hv_int_format_size(mpz_max_num_bits(z), ...) bytes;
// digits above 9 start at `base_char` ('a' or 'A'); `comma` (0 for none) separates groups of 3 digits in
// base 10 and of 4 otherwise. Answers the length; the text is null-terminated.
size_t mpz_as_str_inpl(const mpz_t *z, unsigned base, const char *prefix, char base_char, char comma, char *str);
