// The int type: small integers live in the object word, everything else is an int object holding an mpz.
//
// Every operation here answers a small integer whenever its result fits the small range, so an int object
// always holds a value outside -2^30 .. 2^30 - 1 (the constructors from machine integers keep this too).
// Operations accept either form for each integer operand; a small operand is turned into a 2-digit mpz on
// the stack.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/mpz.h"
#include "py/obj.h"

typedef struct hv_obj_int_t {
    hv_obj_base_t base;  // hv_type_int
    mpz_t mpz;
} hv_obj_int_t;

// A new int object holding zero (the caller sets its value).
hv_obj_int_t *hv_obj_int_new_mpz(void);

hv_obj_t hv_obj_new_int(hv_int_t value);                   // small when it fits
hv_obj_t hv_obj_new_int_from_uint(hv_uint_t value);        // small below 2^30
hv_obj_t hv_obj_new_int_from_ll(long long val);            // always an object
hv_obj_t hv_obj_new_int_from_ull(unsigned long long val);  // always an object
// NaN raises ValueError, an infinity OverflowError ("can't convert %s to int").
hv_obj_t hv_obj_new_int_from_float(hv_float_t val);
// Parses the digits at *str in `base` (with "_" separators), advancing *str past the characters used.
hv_obj_t hv_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned base);
// An unsigned integer of `len` bytes.
hv_obj_t hv_obj_int_from_bytes_impl(bool big_endian, size_t len, const uint8_t *buf);
// `len` bytes of a small or big integer in two's complement (no range check; see to_bytes).
void hv_obj_int_to_bytes_impl(hv_obj_t self_in, bool big_endian, size_t len, uint8_t *buf);

// Conversions (small integers and int objects; declared for the core in py/obj.h as well).
hv_int_t hv_obj_int_get_checked(hv_const_obj_t self_in);    // OverflowError at 2^31 and above in magnitude
hv_int_t hv_obj_int_get_truncated(hv_const_obj_t self_in);  // low 32 bits, sign applied
// True with the value when the integer is non-negative and below 2^32.
bool hv_obj_int_get_uint_checked(hv_const_obj_t self_in, hv_uint_t *value);
int hv_obj_int_sign(hv_obj_t self_in);
hv_float_t hv_obj_int_as_float_impl(hv_obj_t self_in);

// Text of a small or big integer. *buf (of *buf_size bytes) is used when large enough, otherwise a new heap
// block replaces it and *buf_size is updated (the caller frees it when it differs from its own buffer).
// Answers the first character; *fmt_size gets the length.
char *hv_obj_int_formatted(char **buf, size_t *buf_size, size_t *fmt_size, hv_const_obj_t self_in, int base,
    const char *prefix, char base_char, char comma);
// Upper bound of the text size of a number of `num_bits` bits in `base` (2..16).
size_t hv_int_format_size(size_t num_bits, int base, const char *prefix, char comma);

// Integer text "[ws][+-]digits[ws]" in `base` (0: by prefix, else 2..36). With a lexer, errors are raised as
// SyntaxError at the lexer's current line.
struct hv_lexer_t;
hv_obj_t hv_parse_num_integer(const char *str, size_t len, int base, struct hv_lexer_t *lex);

// Slots of the int type.
hv_obj_t hv_obj_int_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args);
void hv_obj_int_print(const struct hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind);
hv_obj_t hv_obj_int_unary_op(hv_unary_op_t op, hv_obj_t o_in);
// Either operand may be a small integer (both may be: the runtime calls this when a small-integer result
// leaves the small range). A float or complex right operand sends the operation to that type.
hv_obj_t hv_obj_int_binary_op(hv_binary_op_t op, hv_obj_t lhs_in, hv_obj_t rhs_in);

// Floor division and modulo of machine integers with Python signs; the divisor is non-zero.
hv_int_t hv_small_int_floor_divide(hv_int_t num, hv_int_t denom);
hv_int_t hv_small_int_modulo(hv_int_t dividend, hv_int_t divisor);
