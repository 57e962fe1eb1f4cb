// The int type: construction, conversions, text, bytes, operators and methods over small integers and mpz.
#include "py/objint.h"

#include <math.h>
#include <string.h>

#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/objfloat.h"
#include "py/parsenum.h"
#include "py/runtime.h"

namespace {

// An integer operand as an mpz: the object's own number, or a fixed 2-digit copy of a small integer.
struct int_operand_t {
    // The number uses the digit array beside it, so the struct must stay in scope, and must not be
    // moved, while a pointer from as_mpz is in use.
    mpz_t fixed;
    mpz_dig_t dig[MPZ_NUM_DIG_FOR_INT];
};

// Null when `o` is neither a small integer nor an int object.
const mpz_t *as_mpz(hv_const_obj_t o, int_operand_t *tmp) {
    if (hv_obj_is_small_int(o)) {
        mpz_init_fixed_from_int(&tmp->fixed, tmp->dig, MPZ_NUM_DIG_FOR_INT, HV_OBJ_SMALL_INT_VALUE(o));
        return &tmp->fixed;
    }
    // Gives the object's own number without copying. Int objects are shared and never change,
    // hence the const pointer; results go into a new object.
    if (hv_obj_is_type(o, &hv_type_int)) {
        return &((const hv_obj_int_t *)o)->mpz;
    }
    return nullptr;
}

// The result of an operation: the small integer when the value fits the small range, else the object.
hv_obj_t int_result(hv_obj_int_t *o) {
    // Takes over `o`: when the value is small the digits are released, and the caller must not
    // touch the object again.
    hv_int_t v;
    if (mpz_as_int_checked(&o->mpz, &v) && hv_small_int_fits(v)) {
        mpz_deinit(&o->mpz);
        return HV_OBJ_NEW_SMALL_INT(v);
    }
    return HV_OBJ_FROM_PTR(o);
}

// An integer operand of at most four digits: below 2^64 in magnitude.
struct short_int_t {
    bool neg;
    uint64_t mag;
};
// Four 16-bit digits fill a uint64_t exactly, so the loop in as_short shifts no set bit out.
constexpr size_t SHORT_INT_DIGITS = 4;
constexpr uint64_t INT64_MAGNITUDE_LIMIT = (uint64_t)1 << 63;  // magnitudes below it are int64_t values

inline bool as_short(const mpz_t *z, short_int_t *v) {
    if (z->len > SHORT_INT_DIGITS) {
        return false;
    }
    uint64_t m = 0;
    // Digits are stored least significant first, so the loop runs from the top. Digits {1, 2} give
    // 2, then 2 << 16 | 1 = 131073; a number without digits gives 0.
    for (size_t i = z->len; i-- > 0;) {
        m = m << MPZ_DIG_SIZE | z->dig[i];
    }
    *v = {z->neg != 0, m};
    return true;
}

// An integer of sign and 64-bit magnitude: small when it fits, else an int object.
hv_obj_t int_from_sign_magnitude(bool neg, uint64_t magnitude) {
    // The bound includes 2^30 for the sake of -2^30, the lowest small integer. +2^30 passes this
    // test too but is then refused by hv_small_int_fits and becomes an object.
    if (magnitude <= ((uint64_t)1 << 30)) {
        hv_int_t v = neg ? -(hv_int_t)magnitude : (hv_int_t)magnitude;
        if (hv_small_int_fits(v)) {
            return HV_OBJ_NEW_SMALL_INT(v);
        }
    }
    hv_obj_int_t *o = hv_obj_int_new_mpz();
    // The magnitude is stored as an unsigned number and the sign set afterwards, because a
    // magnitude of 2^63 or more has no signed 64-bit form.
    mpz_set_from_ll(&o->mpz, (long long)magnitude, false);
    o->mpz.neg = neg && magnitude != 0;
    return HV_OBJ_FROM_PTR(o);
}

inline hv_obj_t int_from_int64(int64_t v) {
    // The magnitude is formed in unsigned arithmetic, since negating INT64_MIN as a signed number
    // would overflow. That value does occur: the AND of -(2^63 - 1) and -2 is -2^63.
    return int_from_sign_magnitude(v < 0, v < 0 ? 0u - (uint64_t)v : (uint64_t)v);
}

// Valid only for magnitudes below INT64_MAGNITUDE_LIMIT, which short_binary_op checks first.
inline int64_t as_int64(short_int_t v) { return v.neg ? -(int64_t)v.mag : (int64_t)v.mag; }

// The arithmetic of operands below 2^64 in magnitude in machine integers, with the results the digit
// arithmetic gives (floor division and shifts rounding toward minus infinity). HV_OBJ_NULL when the
// operation, or the size of an operand or of the result, is not one done here. The caller has checked the
// divisor and the shift count.
hv_obj_t short_binary_op(hv_binary_op_t op, short_int_t a, short_int_t b) {
    // This first switch works on sign and magnitude, and so can use all 64 bits. Operations that
    // need two's complement or signed division follow below with a tighter limit.
    switch (op) {
        case HV_BINARY_OP_SUBTRACT:
            // Subtraction is addition with the sign of b turned round; a zero stays non-negative.
            // 5 - 7 becomes 5 + (-7): the signs differ and b is larger, so the result takes b's
            // sign and 7 - 5, giving -2.
            b.neg = !b.neg && b.mag != 0;
            [[fallthrough]];
        case HV_BINARY_OP_ADD: {
            uint64_t m;
            if (a.neg == b.neg) {
                // A carry out of 64 bits hands the sum back to the digit arithmetic.
                if (__builtin_add_overflow(a.mag, b.mag, &m)) {
                    return HV_OBJ_NULL;
                }
                return int_from_sign_magnitude(a.neg, m);
            }
            // Opposite signs: the larger magnitude's sign.
            return a.mag >= b.mag ? int_from_sign_magnitude(a.neg, a.mag - b.mag)
                                  : int_from_sign_magnitude(b.neg, b.mag - a.mag);
        }
        case HV_BINARY_OP_MULTIPLY: {
            uint64_t m;
            if (__builtin_mul_overflow(a.mag, b.mag, &m)) {
                return HV_OBJ_NULL;
            }
            return int_from_sign_magnitude(a.neg != b.neg, m);
        }
        // The bits that would be pushed out are examined first. For a = 3 and a count of 62, 3 >>
        // 2 is 0 and the shift is done; for 63, 3 >> 1 is 1 and the digit arithmetic takes over. A
        // count of 0 is kept out of the test because shifting a 64-bit value by 64 is undefined.
        case HV_BINARY_OP_LSHIFT: {
            // b is the shift count, at least 0.
            if (b.mag >= 64 || (b.mag > 0 && (a.mag >> (64 - b.mag)) != 0)) {
                return HV_OBJ_NULL;
            }
            return int_from_sign_magnitude(a.neg, a.mag << b.mag);
        }
        default:
            break;
    }
    // The rest in int64_t: two's complement and floor rounding as the digit arithmetic does them.
    if (a.mag >= INT64_MAGNITUDE_LIMIT || b.mag >= INT64_MAGNITUDE_LIMIT) {
        return HV_OBJ_NULL;
    }
    // Both values now lie strictly between -2^63 and 2^63, so the division below cannot meet
    // INT64_MIN / -1, which would overflow.
    int64_t x = as_int64(a), y = as_int64(b);
    switch (op) {
        case HV_BINARY_OP_AND:
            return int_from_int64(x & y);
        case HV_BINARY_OP_OR:
            return int_from_int64(x | y);
        case HV_BINARY_OP_XOR:
            return int_from_int64(x ^ y);
        case HV_BINARY_OP_RSHIFT:
            // Shifting by 64 or more is undefined in C++. A count of 63 already leaves just 0 or
            // -1, as a larger one would.
            return int_from_int64(x >> (y > 63 ? 63 : y));  // arithmetic: toward minus infinity
        case HV_BINARY_OP_FLOOR_DIVIDE:
        case HV_BINARY_OP_MODULO:
        case HV_BINARY_OP_DIVMOD: {
            // C++ truncates toward zero, so a remainder whose sign differs from the divisor's is
            // moved by one step. For -7 and 2 the machine gives q = -3, r = -1, corrected to q =
            // -4, r = 1, and -4 * 2 + 1 is -7 again.
            int64_t q = x / y, r = x % y;
            if (r != 0 && (r < 0) != (y < 0)) {
                --q;
                r += y;
            }
            if (op == HV_BINARY_OP_FLOOR_DIVIDE) {
                return int_from_int64(q);
            }
            if (op == HV_BINARY_OP_MODULO) {
                return int_from_int64(r);
            }
            hv_obj_t items[2] = {int_from_int64(q), int_from_int64(r)};
            return hv_obj_new_tuple(2, items);
        }
        // Comparisons, true division and powers end here and are left to hv_obj_int_binary_op.
        default:
            return HV_OBJ_NULL;
    }
}

// An int operand below 2^64 in magnitude read from its word: a small integer, or an int record of at most four
// digits.
inline bool short_operand(hv_obj_t o, short_int_t *v) {
    // Bools are not accepted here; hv_obj_int_binary_op turns one on the right into 0 or 1 and
    // starts again.
    if (hv_obj_is_small_int(o)) {
        hv_int_t x = HV_OBJ_SMALL_INT_VALUE(o);
        *v = {x < 0, x < 0 ? 0u - (uint64_t)(int64_t)x : (uint64_t)x};
        return true;
    }
    return hv_obj_is_type(o, &hv_type_int) && as_short(&((const hv_obj_int_t *)o)->mpz, v);
}

// A string can be an interned qstr, held in the word itself, or a heap record, so both forms have
// to be tested.
bool is_str_or_bytes(hv_const_obj_t o) {
    return hv_obj_is_qstr(o) || hv_obj_is_type(o, &hv_type_str) || hv_obj_is_type(o, &hv_type_bytes);
}

const char *str_or_bytes_data(hv_const_obj_t o, size_t *len) {
    if (hv_obj_is_qstr(o)) {
        return (const char *)qstr_data(HV_OBJ_QSTR_VALUE(o), len);
    }
    // The cast relies on the caller having tested the object with is_str_or_bytes; str and bytes
    // records are read through the same struct.
    const hv_obj_str_t *s = (const hv_obj_str_t *)o;
    *len = s->len;
    return (const char *)s->data;
}

bool str_is(hv_const_obj_t o, const char *text) {
    // Bytes are refused, so b"big" does not pass for the string "big".
    if (!is_str_or_bytes(o) || hv_obj_is_type(o, &hv_type_bytes)) {
        return false;
    }
    size_t len;
    const char *d = str_or_bytes_data(o, &len);
    return len == strlen(text) && memcmp(d, text, len) == 0;
}

// byteorder: "big" (true) or "little" (false); anything else is an invalid argument.
bool parse_byteorder(hv_obj_t o) {
    if (str_is(o, "big")) {
        return true;
    }
    if (str_is(o, "little")) {
        return false;
    }
    hv_arg_error_invalid(HV_QSTR_byteorder);
}

[[noreturn]] void raise_not_fit(hv_int_t len) {
    hv_raise_OverflowError_varg(HV_ERROR_TEXT("value must fit in %d byte(s)"), (int)len);
}

}  // namespace

// ---- Construction ----

hv_obj_int_t *hv_obj_int_new_mpz(void) {
    // The new object holds zero. Code in this file fills it before handing it out, and it is not
    // changed after that.
    hv_obj_int_t *o = hv_obj_malloc(hv_obj_int_t, &hv_type_int);
    mpz_init_zero(&o->mpz);
    return o;
}

hv_obj_t hv_obj_new_int(hv_int_t value) {
    if (hv_small_int_fits(value)) {
        return HV_OBJ_NEW_SMALL_INT(value);
    }
    return hv_obj_new_int_from_ll(value);
}

hv_obj_t hv_obj_new_int_from_uint(hv_uint_t value) {
    // The largest small integer is 2^30 - 1, and an unsigned value needs no lower bound.
    if (value < ((hv_uint_t)1 << 30)) {
        return HV_OBJ_NEW_SMALL_INT((hv_int_t)value);
    }
    return hv_obj_new_int_from_ull(value);
}

hv_obj_t hv_obj_new_int_from_ll(long long val) {
    hv_obj_int_t *o = hv_obj_int_new_mpz();
    mpz_set_from_ll(&o->mpz, val, true);
    return HV_OBJ_FROM_PTR(o);
}

hv_obj_t hv_obj_new_int_from_ull(unsigned long long val) {
    hv_obj_int_t *o = hv_obj_int_new_mpz();
    // The cast keeps the bit pattern, and `false` has it read as unsigned, so values from 2^63 up
    // stay positive.
    mpz_set_from_ll(&o->mpz, (long long)val, false);
    return HV_OBJ_FROM_PTR(o);
}

hv_obj_t hv_obj_new_int_from_float(hv_float_t val) {
    // NaN is the only value unequal to itself. It and the infinities are sorted out first, because
    // converting them to an integer is undefined in C++.
    if (val != val) {
        hv_raise_ValueError_varg(HV_ERROR_TEXT("can't convert %s to int"), "NaN");
    }
    if (val == (hv_float_t)INFINITY || val == -(hv_float_t)INFINITY) {
        hv_raise_OverflowError_varg(HV_ERROR_TEXT("can't convert %s to int"), "inf");
    }
    // The small range is -2^30 .. 2^30 - 1; truncation toward zero keeps every float in (-2^30 - 1, 2^30).
    if (val > -1073741825.0f && val < 1073741824.0f) {
        return HV_OBJ_NEW_SMALL_INT((hv_int_t)val);
    }
    // -2^30 arrives here as well: the lower bound above rounds to exactly -2^30 in single
    // precision, and the test is strict. int_result still turns it into a small integer.
    hv_obj_int_t *o = hv_obj_int_new_mpz();
    mpz_set_from_float(&o->mpz, val);
    return int_result(o);
}

hv_obj_t hv_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned base) {
    hv_obj_int_t *o = hv_obj_int_new_mpz();
    // `*str` moves past the characters that were used, so the caller can tell whether the text was
    // read to its end.
    size_t n = mpz_set_from_str(&o->mpz, *str, len, neg, base);
    *str += n;
    return int_result(o);
}

hv_obj_t hv_obj_int_from_bytes_impl(bool big_endian, size_t len, const uint8_t *buf) {
    // Most significant byte first into a machine integer while the value stays small.
    hv_uint_t value = 0;
    size_t i = 0;
    for (; i < len; ++i) {
        // 0x3FFFFF is 2^22 - 1, the largest value that can take one more byte and stay small:
        // (2^22 - 1) * 256 + 255 = 2^30 - 1. Leading zero bytes therefore never force the slow
        // path.
        if (value > 0x3FFFFF) {
            break;
        }
        // Little-endian input is read from its end. The bytes 01 02 give 02 first and then 01, so
        // 0x0201 = 513.
        value = (value << 8) | buf[big_endian ? i : len - 1 - i];
    }
    // All bytes were used, which includes an empty buffer, whose value is 0. Otherwise the partial
    // value is dropped and the whole buffer is read again as an mpz.
    if (i == len) {
        return hv_obj_new_int_from_uint(value);
    }
    hv_obj_int_t *o = hv_obj_int_new_mpz();
    mpz_set_from_bytes(&o->mpz, big_endian, len, buf);
    return int_result(o);
}

void hv_obj_int_to_bytes_impl(hv_obj_t self_in, bool big_endian, size_t len, uint8_t *buf) {
    int_operand_t tmp;
    // The object must be an int, as the pointer is not tested for null. No range check is made
    // here either; int_to_bytes does its own before it writes.
    const mpz_t *z = as_mpz(self_in, &tmp);
    mpz_as_bytes(z, big_endian, len, buf);
}

// ---- Conversions ----

hv_int_t hv_obj_int_get_checked(hv_const_obj_t self_in) {
    if (hv_obj_is_small_int(self_in)) {
        return HV_OBJ_SMALL_INT_VALUE(self_in);
    }
    // An int object can still fit a machine word, because small integers cover only -2^30 to 2^30
    // - 1. What does not fit raises OverflowError.
    hv_int_t v;
    if (!mpz_as_int_checked(&((const hv_obj_int_t *)self_in)->mpz, &v)) {
        hv_raise_msg(&hv_type_OverflowError, HV_ERROR_TEXT("overflow converting long int to machine word"));
    }
    return v;
}

hv_int_t hv_obj_int_get_truncated(hv_const_obj_t self_in) {
    if (hv_obj_is_small_int(self_in)) {
        return HV_OBJ_SMALL_INT_VALUE(self_in);
    }
    return mpz_as_int_truncated(&((const hv_obj_int_t *)self_in)->mpz);
}

bool hv_obj_int_get_uint_checked(hv_const_obj_t self_in, hv_uint_t *value) {
    if (hv_obj_is_small_int(self_in)) {
        // The word is stored even when the value is negative, so callers must look at the returned
        // flag before using it.
        hv_int_t v = HV_OBJ_SMALL_INT_VALUE(self_in);
        *value = (hv_uint_t)v;
        return v >= 0;
    }
    return mpz_as_uint_checked(&((const hv_obj_int_t *)self_in)->mpz, value);
}

int hv_obj_int_sign(hv_obj_t self_in) {
    if (hv_obj_is_small_int(self_in)) {
        hv_int_t v = HV_OBJ_SMALL_INT_VALUE(self_in);
        return v < 0 ? -1 : v > 0 ? 1 : 0;
    }
    const mpz_t *z = &((const hv_obj_int_t *)self_in)->mpz;
    // Zero has no digits, so the length is tested before the sign.
    return z->len == 0 ? 0 : z->neg ? -1 : 1;
}

hv_float_t hv_obj_int_as_float_impl(hv_obj_t self_in) {
    if (hv_obj_is_small_int(self_in)) {
        // Single precision holds 24 significant bits, so larger integers may be rounded: 16777217
        // becomes 16777216.
        return (hv_float_t)HV_OBJ_SMALL_INT_VALUE(self_in);
    }
    return mpz_as_float(&((const hv_obj_int_t *)self_in)->mpz);
}

// ---- Text ----

size_t hv_int_format_size(size_t num_bits, int base, const char *prefix, char comma) {
    // floor(log2(base)) for bases 1 to 36, so that num_bits / it bounds the digit count.
    static const uint8_t log_base2_floor[36] = {
        0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5};
    // An unsupported base gives size 0. The test also keeps base 1, whose table entry is 0, away
    // from the division.
    if (base < 2 || base > 36) {
        return 0;
    }
    // Rounding the logarithm down makes the estimate err on the large side. 32 bits in base 10
    // give 32 / 3 + 1 = 11 digits, where 10 are enough.
    size_t num_digits = num_bits / log_base2_floor[base - 1] + 1;
    size_t size = num_digits;
    if (comma != 0) {
        // One separator for every three decimal digits, or every four in other bases: 11 digits
        // get 3 more characters.
        size += num_digits / (base == 10 ? 3 : 4);
    }
    if (prefix != nullptr) {
        size += strlen(prefix);
    }
    return size + 3;  // sign, rounding and the NUL
}

char *hv_obj_int_formatted(char **buf, size_t *buf_size, size_t *fmt_size, hv_const_obj_t self_in, int base,
    const char *prefix, char base_char, char comma) {
    // The caller offers a buffer in `*buf`. If it is too small, a heap buffer takes its place and
    // `*buf_size` is updated; the caller must then compare pointers and free the new one, as
    // hv_obj_int_print does.
    int_operand_t tmp;
    const mpz_t *z = as_mpz(self_in, &tmp);
    size_t needed = hv_int_format_size(mpz_max_num_bits(z) < 32 ? 32 : mpz_max_num_bits(z), base, prefix, comma);
    if (needed > *buf_size) {
        *buf = m_new(char, needed);
        *buf_size = needed;
    }
    *fmt_size = mpz_as_str_inpl(z, (unsigned)base, prefix, base_char, comma, *buf);
    return *buf;
}

void hv_obj_int_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)kind;
    // Enough for any number of up to 32 bits: 11 digits plus 3 spare characters make 14. A number
    // of 48 bits needs 48 / 3 + 1 + 3 = 20 and goes to the heap.
    char stack_buf[16];
    char *buf = stack_buf;
    size_t buf_size = sizeof stack_buf, fmt_size;
    char *str = hv_obj_int_formatted(&buf, &buf_size, &fmt_size, self_in, 10, nullptr, 'a', 0);
    print->print_strn(print->data, str, fmt_size);
    if (buf != stack_buf) {
        m_del(char, buf, buf_size);
    }
}

// ---- Small-integer helpers ----

hv_int_t hv_small_int_floor_divide(hv_int_t num, hv_int_t denom) {
    // Only a quotient below zero needs help, as truncation already rounds a positive one down. -7
    // by 2 becomes -8 / 2 = -4, and 7 by -2 becomes 8 / -2 = -4. An exact quotient is unaffected:
    // -8 becomes -9, and -9 / 2 is still -4. The divisor must not be zero.
    if ((num < 0) != (denom < 0) && num != 0) {
        // Move the numerator away from zero so that truncation rounds toward minus infinity.
        if (num < 0) {
            num -= denom > 0 ? denom - 1 : -denom - 1;
        } else {
            num += denom > 0 ? denom - 1 : -denom - 1;
        }
    }
    return num / denom;
}

hv_int_t hv_small_int_modulo(hv_int_t dividend, hv_int_t divisor) {
    hv_int_t r = dividend % divisor;
    // The result takes the divisor's sign: -7 by 3 leaves -1 and becomes 2, and 7 by -3 leaves 1
    // and becomes -2.
    if (r != 0 && (r < 0) != (divisor < 0)) {
        r += divisor;
    }
    return r;
}

// ---- Operators ----

hv_obj_t hv_obj_int_unary_op(hv_unary_op_t op, hv_obj_t o_in) {
    int_operand_t tmp;
    const mpz_t *z = as_mpz(o_in, &tmp);
    if (z == nullptr) {
        return HV_OBJ_NULL;
    }
    switch (op) {
        case HV_UNARY_OP_BOOL:
            return hv_obj_new_bool(z->len != 0);
        case HV_UNARY_OP_HASH:
            return HV_OBJ_NEW_SMALL_INT(mpz_hash(z));
        case HV_UNARY_OP_POSITIVE:
        case HV_UNARY_OP_INT_MAYBE:
            // Integers never change, so the same object can be handed back.
            return o_in;
        // Negation can cross the edge of the small range either way: -2^30 is small while 2^30 is
        // not. Hence int_result here and in the cases below.
        case HV_UNARY_OP_NEGATIVE: {
            hv_obj_int_t *o = hv_obj_int_new_mpz();
            mpz_neg_inpl(&o->mpz, z);
            return int_result(o);
        }
        case HV_UNARY_OP_INVERT: {
            hv_obj_int_t *o = hv_obj_int_new_mpz();
            // Inverting gives -x - 1, as in two's complement: 5 becomes -6.
            mpz_not_inpl(&o->mpz, z);
            return int_result(o);
        }
        case HV_UNARY_OP_ABS: {
            if (!z->neg) {
                return o_in;
            }
            hv_obj_int_t *o = hv_obj_int_new_mpz();
            mpz_abs_inpl(&o->mpz, z);
            return int_result(o);
        }
        default:
            return HV_OBJ_NULL;
    }
}

// Tries machine integers first and falls back to digit arithmetic when the operands or the result
// are too large. The left operand must be an int; HV_OBJ_NULL says that the pair of types or the
// operation is not handled here.
hv_obj_t hv_obj_int_binary_op(hv_binary_op_t op, hv_obj_t lhs_in, hv_obj_t rhs_in) {
    // In-place forms behave like the plain ones.
    if (op >= HV_BINARY_OP_INPLACE_OR && op <= HV_BINARY_OP_INPLACE_POWER) {
        // Shifts the operator by the distance between the two groups, which must therefore list
        // their operators in the same order.
        op = (hv_binary_op_t)(op + (HV_BINARY_OP_OR - HV_BINARY_OP_INPLACE_OR));
    }

    short_int_t short_l, short_r;
    if (short_operand(lhs_in, &short_l) && short_operand(rhs_in, &short_r)) {
        // A shift count other than a small integer of at least 0, and a zero divisor, take the general path,
        // which raises for them.
        bool shift = op == HV_BINARY_OP_LSHIFT || op == HV_BINARY_OP_RSHIFT;
        bool divides = op == HV_BINARY_OP_FLOOR_DIVIDE || op == HV_BINARY_OP_MODULO || op == HV_BINARY_OP_DIVMOD;
        if ((!shift || (hv_obj_is_small_int(rhs_in) && !short_r.neg)) && (!divides || short_r.mag != 0)) {
            hv_obj_t r = short_binary_op(op, short_l, short_r);
            if (r != HV_OBJ_NULL) {
                return r;
            }
        }
    }

    // Also reached when short_binary_op gave up. Nothing has been changed by then, so the
    // operation starts again from the original operands.
    int_operand_t ltmp, rtmp;
    const mpz_t *zl = as_mpz(lhs_in, &ltmp);
    if (zl == nullptr) {
        return HV_OBJ_NULL;
    }
    const mpz_t *zr = as_mpz(rhs_in, &rtmp);
    if (zr == nullptr) {
        if (hv_obj_is_float(rhs_in)) {
            return hv_obj_float_binary_op(op, mpz_as_float(zl), rhs_in);
        }
        if (hv_obj_is_type(rhs_in, &hv_type_complex)) {
            return hv_obj_complex_binary_op(op, mpz_as_float(zl), 0, rhs_in);
        }
        // A bool on the right counts as 0 or 1, and the operation is run again with that small
        // integer.
        if (rhs_in == hv_const_false || rhs_in == hv_const_true) {
            return hv_obj_int_binary_op(op, lhs_in, HV_OBJ_NEW_SMALL_INT(rhs_in == hv_const_true ? 1 : 0));
        }
        // 3 * "ab" is handed over as "ab" * 3, with the operands swapped, so that the sequence
        // type does the work.
        if ((op == HV_BINARY_OP_MULTIPLY || op == HV_BINARY_OP_INPLACE_MULTIPLY)
            && (is_str_or_bytes(rhs_in) || hv_obj_is_type(rhs_in, &hv_type_tuple)
                || hv_obj_is_type(rhs_in, &hv_type_list))) {
            // Sequence repetition: the sequence's own operator.
            return hv_binary_op(HV_BINARY_OP_MULTIPLY, rhs_in, lhs_in);
        }
        return HV_OBJ_NULL;
    }

    // Comparisons, true division and unsupported operators are settled in this switch, before a
    // result object is allocated. The others break out and are computed in the second switch.
    switch (op) {
        case HV_BINARY_OP_LESS:
            return hv_obj_new_bool(mpz_cmp(zl, zr) < 0);
        case HV_BINARY_OP_MORE:
            return hv_obj_new_bool(mpz_cmp(zl, zr) > 0);
        case HV_BINARY_OP_EQUAL:
            return hv_obj_new_bool(mpz_cmp(zl, zr) == 0);
        case HV_BINARY_OP_LESS_EQUAL:
            return hv_obj_new_bool(mpz_cmp(zl, zr) <= 0);
        case HV_BINARY_OP_MORE_EQUAL:
            return hv_obj_new_bool(mpz_cmp(zl, zr) >= 0);
        case HV_BINARY_OP_TRUE_DIVIDE: {
            if (mpz_is_zero(zr)) {
                hv_raise_ZeroDivisionError();
            }
            return hv_obj_new_float(mpz_as_float(zl) / mpz_as_float(zr));
        }
        case HV_BINARY_OP_POWER:
            // An integer cannot hold such a result: 2 ** -1 is 0.5.
            if (zr->neg) {
                // A negative exponent: floating point.
                return hv_obj_float_binary_op(HV_BINARY_OP_POWER, mpz_as_float(zl), hv_obj_new_float(mpz_as_float(zr)));
            }
            break;
        case HV_BINARY_OP_OR:
        case HV_BINARY_OP_XOR:
        case HV_BINARY_OP_AND:
        case HV_BINARY_OP_LSHIFT:
        case HV_BINARY_OP_RSHIFT:
        case HV_BINARY_OP_ADD:
        case HV_BINARY_OP_SUBTRACT:
        case HV_BINARY_OP_MULTIPLY:
        case HV_BINARY_OP_FLOOR_DIVIDE:
        case HV_BINARY_OP_MODULO:
        case HV_BINARY_OP_DIVMOD:
            break;
        default:
            return HV_OBJ_NULL;
    }

    if ((op == HV_BINARY_OP_FLOOR_DIVIDE || op == HV_BINARY_OP_MODULO || op == HV_BINARY_OP_DIVMOD)
        && mpz_is_zero(zr)) {
        hv_raise_ZeroDivisionError();
    }
    hv_int_t shift = 0;
    if (op == HV_BINARY_OP_LSHIFT || op == HV_BINARY_OP_RSHIFT) {
        // The count is checked while still signed; the mpz shifts take an unsigned count, which
        // would turn -1 into a huge one.
        shift = hv_obj_int_get_checked(rhs_in);
        if (shift < 0) {
            hv_raise_ValueError(HV_ERROR_TEXT("negative shift count"));
        }
    }

    // The result gets an object of its own, because zl and zr may point into the operands.
    hv_obj_int_t *res = hv_obj_int_new_mpz();
    switch (op) {
        case HV_BINARY_OP_OR:
            mpz_or_inpl(&res->mpz, zl, zr);
            break;
        case HV_BINARY_OP_XOR:
            mpz_xor_inpl(&res->mpz, zl, zr);
            break;
        case HV_BINARY_OP_AND:
            mpz_and_inpl(&res->mpz, zl, zr);
            break;
        case HV_BINARY_OP_LSHIFT:
            mpz_shl_inpl(&res->mpz, zl, (hv_uint_t)shift);
            break;
        case HV_BINARY_OP_RSHIFT:
            mpz_shr_inpl(&res->mpz, zl, (hv_uint_t)shift);
            break;
        case HV_BINARY_OP_ADD:
            mpz_add_inpl(&res->mpz, zl, zr);
            break;
        case HV_BINARY_OP_SUBTRACT:
            mpz_sub_inpl(&res->mpz, zl, zr);
            break;
        case HV_BINARY_OP_MULTIPLY:
            mpz_mul_inpl(&res->mpz, zl, zr);
            break;
        case HV_BINARY_OP_POWER:
            mpz_pow_inpl(&res->mpz, zl, zr);
            break;
        case HV_BINARY_OP_FLOOR_DIVIDE:
            // The null pointer says that the remainder is not wanted.
            mpz_divmod_inpl(&res->mpz, nullptr, zl, zr);
            break;
        case HV_BINARY_OP_MODULO:
        case HV_BINARY_OP_DIVMOD: {
            // Division yields both parts at once. For modulo only the remainder is kept, and the
            // quotient's digits are released straight away.
            hv_obj_int_t *rem = hv_obj_int_new_mpz();
            mpz_divmod_inpl(&res->mpz, &rem->mpz, zl, zr);
            if (op == HV_BINARY_OP_MODULO) {
                mpz_deinit(&res->mpz);
                return int_result(rem);
            }
            hv_obj_t items[2] = {int_result(res), int_result(rem)};
            return hv_obj_new_tuple(2, items);
        }
        default:
            break;
    }
    return int_result(res);
}

// ---- Constructor ----

hv_obj_t hv_obj_int_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    (void)type;
    hv_arg_check_num(n_args, n_kw, 0, 2, false);
    if (n_args == 0) {
        return HV_OBJ_NEW_SMALL_INT(0);
    }
    if (n_args == 1) {
        hv_obj_t x = args[0];
        if (hv_obj_is_small_int(x) || hv_obj_is_type(x, &hv_type_int)) {
            return x;
        }
        // Asks the object for its integer value before text, buffers and floats are tried; null
        // means that it has none to offer.
        hv_obj_t as_int = hv_unary_op(HV_UNARY_OP_INT_MAYBE, x);
        if (as_int != HV_OBJ_NULL) {
            return as_int;
        }
        if (is_str_or_bytes(x)) {
            size_t len;
            const char *s = str_or_bytes_data(x, &len);
            return hv_parse_num_integer(s, len, 10, nullptr);
        }
        hv_buffer_info_t info;
        // The buffer's content is read as decimal text, not as a binary number: a bytearray
        // holding the characters 12 gives 12.
        if (hv_get_buffer(x, &info, HV_BUFFER_READ)) {
            return hv_parse_num_integer((const char *)info.buf, info.len, 10, nullptr);
        }
        if (hv_obj_is_float(x)) {
            return hv_obj_new_int_from_float(hv_obj_float_get(x));
        }
        hv_raise_TypeError_int_conversion(x);
    }
    // int(text, base)
    if (!is_str_or_bytes(args[0])) {
        // With a base given, only text is accepted, so int(12, 10) raises TypeError.
        hv_raise_TypeError_int_conversion(args[0]);
    }
    size_t len;
    const char *s = str_or_bytes_data(args[0], &len);
    return hv_parse_num_integer(s, len, (int)hv_obj_get_int(args[1]), nullptr);
}

// ---- Methods ----

namespace {

hv_obj_t int_bit_length(hv_obj_t self_in) {
    int_operand_t tmp;
    const mpz_t *z = as_mpz(self_in, &tmp);
    // Bits are counted on the magnitude, so 5 and -5 both give 3.
    return HV_OBJ_NEW_SMALL_INT((hv_int_t)mpz_num_bits(z));
}

// int.from_bytes(bytes, byteorder="big", *, signed=False); args[0] is the class.
hv_obj_t int_from_bytes(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    // The enumerators index `vals`, so they must keep the order of the `allowed` table.
    enum { ARG_bytes, ARG_byteorder, ARG_signed };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_bytes, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_byteorder, HV_ARG_OBJ, {.u_rom_obj = HV_OBJ_NEW_QSTR(HV_QSTR_big)}},
        {HV_QSTR_signed, HV_ARG_KW_ONLY | HV_ARG_BOOL, {.u_bool = false}},
    };
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    // The class in args[0] is skipped, so the parser sees only the arguments the caller wrote.
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, vals);
    bool big_endian = parse_byteorder(vals[ARG_byteorder].u_obj);
    if (vals[ARG_signed].u_bool) {
        hv_raise_NotImplementedError_varg(HV_ERROR_TEXT("%q=%q"), HV_QSTR_signed, HV_QSTR_True);
    }
    hv_obj_t data = vals[ARG_bytes].u_obj;
    // Bytes objects are read in place; other types go through the buffer protocol, which raises if
    // they do not support it.
    if (hv_obj_is_type(data, &hv_type_bytes)) {
        const hv_obj_str_t *b = (const hv_obj_str_t *)data;
        return hv_obj_int_from_bytes_impl(big_endian, b->len, b->data);
    }
    hv_buffer_info_t info;
    hv_get_buffer_raise(data, &info, HV_BUFFER_READ);
    return hv_obj_int_from_bytes_impl(big_endian, info.len, (const uint8_t *)info.buf);
}

// n.to_bytes(length=1, byteorder="big", *, signed=False)
hv_obj_t int_to_bytes(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_length, ARG_byteorder, ARG_signed };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_length, HV_ARG_INT, {.u_int = 1}},
        {HV_QSTR_byteorder, HV_ARG_OBJ, {.u_rom_obj = HV_OBJ_NEW_QSTR(HV_QSTR_big)}},
        {HV_QSTR_signed, HV_ARG_KW_ONLY | HV_ARG_BOOL, {.u_bool = false}},
    };
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, vals);
    hv_obj_t self = pos_args[0];
    hv_int_t len = vals[ARG_length].u_int;
    bool big_endian = parse_byteorder(vals[ARG_byteorder].u_obj);
    bool is_signed = vals[ARG_signed].u_bool;
    if (len < 0) {
        hv_raise_ValueError(nullptr);
    }
    if (hv_obj_is_small_int(self)) {
        hv_int_t v = HV_OBJ_SMALL_INT_VALUE(self);
        // A negative value never fits an unsigned number, whatever the length; from 4 bytes on every other
        // small integer fits.
        bool fits;
        // One byte holds 0 to 255 unsigned, or -128 to 127 signed. Length 0 has its own branch in
        // the signed case because 8 * len - 1 would be a negative shift count, and the test for 4
        // bytes or more keeps the shifts below 32.
        if (!is_signed) {
            fits = v >= 0 && (len >= 4 || v < (1LL << (8 * len)));
        } else if (len == 0) {
            fits = v == 0;
        } else {
            fits = len >= 4 || (v >= -(1LL << (8 * len - 1)) && v < (1LL << (8 * len - 1)));
        }
        if (!fits) {
            raise_not_fit(len);
        }
        // The extra byte keeps the request above zero for length 0.
        uint8_t *data = m_new(uint8_t, (size_t)len + 1);
        // Filling with the sign byte first extends the number beyond the four bytes that come from
        // the word: -2 in 6 big-endian bytes is five times FF, then FE.
        memset(data, v < 0 ? 0xFF : 0x00, (size_t)len);
        size_t n = len < 4 ? (size_t)len : 4;
        for (size_t i = 0; i < n; ++i) {
            // The lowest byte comes first in little-endian order and last in big-endian. 258 in 3
            // big-endian bytes puts 2 at index 2, 1 at index 1 and 0 at index 0, giving 00 01 02.
            data[big_endian ? (size_t)len - 1 - i : i] = (uint8_t)((hv_uint_t)v >> (8 * i));
        }
        hv_obj_t out = hv_obj_new_bytes(data, (size_t)len);
        m_del(uint8_t, data, len + 1);
        return out;
    }
    const mpz_t *z = &((const hv_obj_int_t *)self)->mpz;
    // Range with big-integer arithmetic: unsigned 0 <= v < 2^(8 len); signed -2^(8 len - 1) <= v < 2^(8 len - 1).
    {
        mpz_t one, limit;
        mpz_dig_t one_dig[MPZ_NUM_DIG_FOR_INT];
        mpz_init_fixed_from_int(&one, one_dig, MPZ_NUM_DIG_FOR_INT, 1);
        mpz_init_zero(&limit);
        // The signed form gives up one bit to the sign. For 4 signed bytes the limit is 2^31, so
        // 2^31 is refused while -2^31 still fits.
        hv_uint_t bits = 8 * (hv_uint_t)len - (is_signed && len > 0 ? 1 : 0);
        mpz_shl_inpl(&limit, &one, bits);
        bool fits;
        if (!is_signed) {
            fits = !z->neg && mpz_cmp(z, &limit) < 0;
        } else if (!z->neg) {
            fits = len > 0 && mpz_cmp(z, &limit) < 0;
        } else {
            // The negative limit itself is allowed, hence >= here where the upper limit is tested
            // with <.
            mpz_neg_inpl(&limit, &limit);
            fits = len > 0 && mpz_cmp(z, &limit) >= 0;
        }
        // Released before the test, since raise_not_fit does not return.
        mpz_deinit(&limit);
        if (!fits) {
            raise_not_fit(len);
        }
    }
    uint8_t *data = m_new(uint8_t, (size_t)len + 1);
    mpz_as_bytes(z, big_endian, (size_t)len, data);
    hv_obj_t out = hv_obj_new_bytes(data, (size_t)len);
    m_del(uint8_t, data, len + 1);
    return out;
}

HV_DEFINE_CONST_FUN_OBJ_1(int_bit_length_obj, int_bit_length);
// The minimum of 2 counts the class and the bytes argument; for to_bytes the 1 is the number
// itself.
HV_DEFINE_CONST_FUN_OBJ_KW(int_from_bytes_fun_obj, 2, int_from_bytes);
// Wrapped as a class method, so that the function gets the class as its first argument instead of
// an instance.
const hv_obj_static_class_method_t int_from_bytes_obj = {{&hv_type_classmethod}, HV_ROM_PTR(&int_from_bytes_fun_obj)};
HV_DEFINE_CONST_FUN_OBJ_KW(int_to_bytes_obj, 1, int_to_bytes);

const hv_rom_map_elem_t int_locals_dict_table[] = {
    {HV_ROM_QSTR(HV_QSTR_bit_length), HV_ROM_PTR(&int_bit_length_obj)},
    {HV_ROM_QSTR(HV_QSTR_from_bytes), HV_ROM_PTR(&int_from_bytes_obj)},
    {HV_ROM_QSTR(HV_QSTR_to_bytes), HV_ROM_PTR(&int_to_bytes_obj)},
};
HV_DEFINE_CONST_DICT(int_locals_dict, int_locals_dict_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(hv_type_int, HV_QSTR_int, TYPEFLAG_JSON, make_new, hv_obj_int_make_new, print,
    hv_obj_int_print, unary_op, hv_obj_int_unary_op, binary_op, hv_obj_int_binary_op, locals_dict, &int_locals_dict);
