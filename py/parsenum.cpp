// Number text: the integer parser, the decimal reader and scaling, and the float/complex text parser.
#include "py/parsenum.h"

#include <math.h>
#include <string.h>

#include "py/argcheck.h"
#include "py/lexer.h"
#include "py/objexcept.h"
#include "py/objfloat.h"
#include "py/mpz.h"
#include "py/objint.h"
#include "py/parsenumbase.h"
#include "py/runtime.h"


namespace {

// Number text becomes objects here through two entry points. Integers accumulate in a machine word
// and are read again as a big integer when they outgrow a small one. Decimal text goes from
// hv_parse_num_decimal, which handles signs, words and the imaginary part, to
// hv_parse_float_internal, which gathers a 32-bit mantissa and a power of ten, and on to
// hv_decimal_exp, which combines the two. Both entry points require the whole text to be consumed
// and otherwise end in raise_number_error.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char *skip_space(const char *str, const char *top) {
    while (str < top && is_space(*str)) {
        ++str;
    }
    return str;
}

// Raises `exc`; for source text it becomes a SyntaxError located at the lexer's current token.
[[noreturn]] void raise_number_error(hv_obj_t exc, hv_lexer_t *lex) {
    // Changing the type in place keeps the message the exception was created with.
    if (lex != nullptr) {
        ((hv_obj_base_t *)HV_OBJ_TO_PTR(exc))->type = &hv_type_SyntaxError;
        hv_obj_exception_add_traceback(exc, lex->source_name, lex->tok_line, HV_QSTRnull);
    }
    hv_raise_o(exc);
}

// powf(5, k) for the exponents whose power is a normal float and can matter, filled on first use.
constexpr int POW5_MIN = -64, POW5_MAX = 64;
// Entry k - POW5_MIN holds 5^k, so index 64 is 5^0. Callers must keep k within POW5_MIN..POW5_MAX.
const hv_float_t *pow5_table() {
    static hv_float_t table[POW5_MAX - POW5_MIN + 1];
    static bool filled = false;
    if (!filled) {
        for (int k = POW5_MIN; k <= POW5_MAX; ++k) {
            table[k - POW5_MIN] = powf(5.0f, (hv_float_t)k);
        }
        filled = true;
    }
    return table;
}

}  // namespace

// ---- Integers ----

hv_obj_t hv_parse_num_integer(const char *str_in, size_t len, int base, hv_lexer_t *lex) {
    const char *str = str_in;
    const char *top = str + len;
    if (base != 0) {
        // This refuses 1, so a base of 1 further down can only come from a requested 0.
        hv_arg_validate_int_range(base, 2, 36, HV_QSTR_base);
    }
    str = skip_space(str, top);
    bool neg = false;
    if (str < top && (*str == '+' || *str == '-')) {
        neg = *str == '-';
        ++str;
    }
    str += hv_parse_num_base(str, (size_t)(top - str), &base);

    hv_obj_t result;
    bool any_digit = false;
    if (base == 1) {
        // Automatic base after a leading zero: only zeros may follow.
        for (; str < top && (*str == '0' || *str == '_'); ++str) {
            any_digit |= *str == '0';
        }
        result = HV_OBJ_NEW_SMALL_INT(0);
    } else {
        // Kept so that an overflow can restart after the sign and prefix.
        const char *digits = str;
        hv_int_t val = 0;
        bool overflow = false;
        for (; str < top; ++str) {
            if (*str == '_') {
                continue;
            }
            unsigned dig = mpz_digit_value(*str);
            if (dig >= (unsigned)base) {
                break;
            }
            any_digit = true;
            // Tests before multiplying, so val itself never overflows. Were the maximum 1000 in
            // base 10, val 100 with digit 0 would pass (1000 / 10 = 100) and with digit 1 would
            // not (999 / 10 = 99).
            if (val > (HV_SMALL_INT_MAX - (hv_int_t)dig) / base) {
                overflow = true;
                break;
            }
            val = val * base + (hv_int_t)dig;
        }
        if (overflow) {
            // Too large for a small integer: again from the first digit as a big integer.
            str = digits;
            result = hv_obj_new_int_from_str_len(&str, (size_t)(top - str), neg, (unsigned)base);
        } else {
            // The magnitude is at most HV_SMALL_INT_MAX, so negating it cannot overflow; the text
            // of -(HV_SMALL_INT_MAX + 1) has already gone the big-integer way.
            result = HV_OBJ_NEW_SMALL_INT(neg ? -val : val);
        }
    }
    str = skip_space(str, top);
    // Refuses text without a digit, such as "_", and text with something left over, such as "12x".
    if (!any_digit || str != top) {
        raise_number_error(hv_obj_new_exception_msg_varg(&hv_type_ValueError,
                               HV_ERROR_TEXT("invalid syntax for integer with base %d"), base == 1 ? 0 : base),
            lex);
    }
    return result;
}

// ---- Decimal scaling and reading ----

hv_float_t hv_decimal_exp(hv_float_t num, int k) {
    // Zero must leave early: with a large k it would meet the infinity below, and 0 times infinity
    // is NaN.
    if (k == 0 || num == 0) {
        return num;
    }
    // Beyond these no finite non-zero result is possible; clamping keeps the arithmetic in range.
    if (k > 1000) {
        k = 1000;
    } else if (k < -1000) {
        k = -1000;
    }
    // 2^k exactly in the binary exponent (ldexpf also handles subnormal inputs and overflow).
    num = ldexpf(num, k);
    // 5^10 = 9765625 still fits the 24-bit significand of a float, 5^11 does not. For "1.5" the
    // reader passes 15 and k = -1: 15 * 2^-1 = 7.5, and 7.5 / 5 = 1.5.
    if (k >= -10 && k <= -1) {
        // Exact powers: divide for the correctly rounded quotient.
        return num / pow5_table()[-k - POW5_MIN];
    }
    if (k < POW5_MIN) {
        return num * 0.0f;
    }
    if (k > POW5_MAX) {
        return num * (hv_float_t)INFINITY;
    }
    return num * pow5_table()[k - POW5_MIN];
}

// Zeros are counted rather than multiplied in, and join the mantissa only when a non-zero digit
// follows, so trailing zeros use up none of its 32 bits. Digits that no longer fit are dropped,
// and only their place value is kept.
const char *hv_parse_float_internal(const char *str, size_t len, hv_float_t *result) {
    const char *top = str + len;
    const char *start = str;
    constexpr uint32_t MANT_ROOM = 429496727;  // one more digit cannot overflow 32 bits
    parse_dec_in_t in = PARSE_DEC_IN_INTG;
    uint32_t mant = 0;
    int zeros_intg = 0, zeros_frac = 0;  // deferred zeros of the integer and fraction parts
    int exp_extra = 0;
    int exp_val = 0;
    bool exp_neg = false;
    bool any_digit = false;
    for (; str < top; ++str) {
        char c = *str;
        // Characters below '0' wrap around to large values, so the single comparison with 9
        // rejects everything that is not a digit.
        unsigned dig = (unsigned)(unsigned char)c - '0';
        if (c == '_') {
            continue;
        }
        if (in == PARSE_DEC_IN_EXP) {
            if (dig > 9) {
                break;
            }
            // The largest value let through gives at most 1073741809, which fits an int. Later
            // digits are ignored, as hv_decimal_exp clamps at 1000 anyway.
            if (exp_val <= 107374180) {
                exp_val = exp_val * 10 + (int)dig;
            }
            continue;
        }
        if (dig <= 9) {
            any_digit = true;
            // A full mantissa treats every further digit as a zero: "12345678912345" stops at
            // 1234567891 and counts four integer zeros, giving k = 4.
            if (dig == 0 || mant > MANT_ROOM) {
                if (in == PARSE_DEC_IN_INTG) {
                    ++zeros_intg;
                } else {
                    ++zeros_frac;
                }
                continue;
            }
            // Integer zeros go in before fraction zeros, in text order. For "100.05" the 5 finds
            // two integer zeros and one fraction zero: mant goes 1, 100, 1000, then 10005, with
            // exp_extra at -2.
            for (; zeros_intg > 0; --zeros_intg) {
                if (mant <= MANT_ROOM) {
                    mant *= 10;
                } else {
                    ++exp_extra;
                }
            }
            for (; zeros_frac > 0; --zeros_frac) {
                if (mant <= MANT_ROOM) {
                    mant *= 10;
                    --exp_extra;
                }
            }
            if (mant <= MANT_ROOM) {
                mant = mant * 10 + dig;
                if (in == PARSE_DEC_IN_FRAC) {
                    --exp_extra;
                }
            } else if (in == PARSE_DEC_IN_INTG) {
                ++exp_extra;
            }
            continue;
        }
        if (c == '.' && in == PARSE_DEC_IN_INTG) {
            in = PARSE_DEC_IN_FRAC;
            continue;
        }
        if ((c | 0x20) == 'e') {
            if (!any_digit) {
                break;  // an exponent needs a mantissa
            }
            if (str + 1 < top && (str[1] == '+' || str[1] == '-')) {
                exp_neg = str[1] == '-';
                ++str;
            }
            if (str + 1 >= top) {
                return nullptr;
            }
            in = PARSE_DEC_IN_EXP;
            continue;
        }
        break;
    }
    if (!any_digit) {
        return start;  // nothing read: no digit in the mantissa
    }
    // Integer zeros still pending were trailing and scale the result: "1500" gives mant 15 and k =
    // 2. Pending fraction zeros change nothing and are left out.
    int k = zeros_intg + exp_extra + (exp_neg ? -exp_val : exp_val);
    *result = hv_decimal_exp((hv_float_t)mant, k);
    return str;
}

// ---- Float and complex text ----

hv_obj_t hv_parse_num_decimal(const char *str, size_t len, bool allow_imag, bool force_complex, hv_lexer_t *lex) {
    // The last two values are bits, so a real part followed by an imaginary one gives 3.
    enum : unsigned {
        REAL_IMAG_STATE_START = 0,
        REAL_IMAG_STATE_HAVE_REAL = 1,
        REAL_IMAG_STATE_HAVE_IMAG = 2,
    };
    const char *top = str + len;
    unsigned state = REAL_IMAG_STATE_START;
    hv_float_t dec_real = 0;
    for (;;) {
        hv_float_t dec_val = 0;
        str = skip_space(str, top);
        bool dec_neg = false;
        if (str < top && (*str == '+' || *str == '-')) {
            dec_neg = *str == '-';
            ++str;
        }
        const char *val_start = str;
        // The length is tested first so that the comparison stays inside the text. "infin" matches
        // only "inf" and fails later on the leftover "in".
        if (top - str >= 3 && strncasecmp(str, "inf", 3) == 0) {
            str += 3;
            dec_val = (hv_float_t)INFINITY;
            if (top - str >= 5 && strncasecmp(str, "inity", 5) == 0) {
                str += 5;
            }
        } else if (top - str >= 3 && strncasecmp(str, "nan", 3) == 0) {
            str += 3;
            dec_val = (hv_float_t)NAN;
        } else {
            const char *end = hv_parse_float_internal(str, (size_t)(top - str), &dec_val);
            if (end == nullptr) {
                break;
            }
            str = end;
        }
        if (allow_imag && str < top && (*str | 0x20) == 'j') {
            if (str == val_start) {
                dec_val = 1;  // "j" alone is 1j
            }
            ++str;
            state |= REAL_IMAG_STATE_HAVE_IMAG;
        }
        // Negating the float rather than the digits lets "-0" keep its sign.
        if (dec_neg) {
            dec_val = -dec_val;
        }
        // Nothing was read after the sign. This comes after the "j" step, which has already moved
        // past a lone "j".
        if (str == val_start) {
            break;
        }
        str = skip_space(str, top);
        if (str == top) {
            if (state == REAL_IMAG_STATE_HAVE_REAL) {
                break;  // a second part without "j"
            }
            if (state == REAL_IMAG_STATE_START) {
                return force_complex ? hv_obj_new_complex(dec_val, 0) : hv_obj_new_float(dec_val);
            }
            // Without a real part dec_real is still 0, so "2j" gives 0+2j.
            return hv_obj_new_complex(dec_real, dec_val);
        }
        // Only a first part without "j" may be followed by another, so "2j+1" is refused.
        if (force_complex && state == REAL_IMAG_STATE_START) {
            dec_real = dec_val;
            state = REAL_IMAG_STATE_HAVE_REAL;
            continue;
        }
        break;
    }
    raise_number_error(hv_obj_new_exception_msg(&hv_type_ValueError, HV_ERROR_TEXT("invalid syntax for number")), lex);
}
