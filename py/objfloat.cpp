// The float type: single-precision values held in the object word.
#include "py/objfloat.h"

#include <math.h>
#include <string.h>

#include "py/argcheck.h"
#include "py/formatfloat.h"
#include "py/hvprint.h"
#include "py/mpz.h"
#include "py/parsenum.h"
#include "py/runtime.h"

namespace {

// Reads the raw bit, so it is also true for -0.0, which a comparison with zero would miss. The
// copy through memcpy avoids aliasing the float as an integer.
bool sign_bit(hv_float_t f) {
    uint32_t b;
    memcpy(&b, &f, sizeof b);
    return (b >> 31) != 0;
}

hv_obj_t float_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    (void)type;
    hv_arg_check_num(n_args, n_kw, 0, 1, false);
    if (n_args == 0) {
        return hv_obj_new_float(0);
    }
    hv_obj_t x = args[0];
    // An interned string is encoded in the object word itself, so it must be handled before the
    // cast to a string record.
    if (hv_obj_is_qstr(x)) {
        size_t len;
        const char *s = (const char *)qstr_data(HV_OBJ_QSTR_VALUE(x), &len);
        return hv_parse_num_decimal(s, len, false, false, nullptr);
    }
    if (hv_obj_is_type(x, &hv_type_str) || hv_obj_is_type(x, &hv_type_bytes)) {
        const hv_obj_str_t *s = (const hv_obj_str_t *)x;
        return hv_parse_num_decimal((const char *)s->data, s->len, false, false, nullptr);
    }
    hv_buffer_info_t info;
    // Other objects that expose a readable buffer are parsed as text too, not as binary float
    // data.
    if (hv_get_buffer(x, &info, HV_BUFFER_READ)) {
        return hv_parse_num_decimal((const char *)info.buf, info.len, false, false, nullptr);
    }
    if (hv_obj_is_float(x)) {
        return x;
    }
    return hv_obj_new_float(hv_obj_get_float(x));
}

// The print kind is ignored, so str and repr give the same text.
void float_print(const hv_print_t *print, hv_obj_t o, hv_print_kind_t kind) {
    (void)kind;
    hv_print_float(print, hv_obj_float_get(o), 'g', FMT_FLAG_ALWAYS_DECIMAL, '\0', -1, HV_FLOAT_REPR_PREC);
}

hv_obj_t float_unary_op(hv_unary_op_t op, hv_obj_t o_in) {
    hv_float_t val = hv_obj_float_get(o_in);
    switch (op) {
        case HV_UNARY_OP_BOOL:
            // NaN is true because it differs from 0, while -0.0 is false.
            return hv_obj_new_bool(val != 0);
        case HV_UNARY_OP_HASH:
            return HV_OBJ_NEW_SMALL_INT(hv_float_hash(val));
        case HV_UNARY_OP_POSITIVE:
            return o_in;
        case HV_UNARY_OP_NEGATIVE:
            return hv_obj_new_float(-val);
        case HV_UNARY_OP_ABS:
            // Testing the sign bit turns -0.0 into 0.0; a value without the sign is returned as it
            // is.
            return sign_bit(val) ? hv_obj_new_float(-val) : o_in;
        default:
            return HV_OBJ_NULL;
    }
}

hv_obj_t float_binary_op(hv_binary_op_t op, hv_obj_t lhs_in, hv_obj_t rhs_in) {
    return hv_obj_float_binary_op(op, hv_obj_float_get(lhs_in), rhs_in);
}

}  // namespace

hv_int_t hv_float_hash(hv_float_t val) {
    // The value truncated toward zero, so that equal integers and floats hash alike; beyond a machine word
    // the same low bits as the integer of that value.
    if (val > -2147483648.0f && val < 2147483648.0f) {
        return (hv_int_t)val;
    }
    // NaN and the infinities have no integer value to convert, so they share the hash 0.
    if (val != val || isinf(val)) {
        return 0;
    }
    mpz_t z;
    mpz_init_zero(&z);
    mpz_set_from_float(&z, val);
    hv_int_t h = mpz_hash(&z);
    // The big integer may own heap memory, so it is released once the hash is taken.
    mpz_deinit(&z);
    return h;
}

// Replaces x with the floored quotient and y with the remainder, which takes the sign of the
// divisor. The divisor must not be zero; the callers here check that first. For -7 and 2, fmodf
// gives -1 and the quotient -3; the signs differ, so the results become -4 and 1.
void hv_obj_float_divmod(hv_float_t *x, hv_float_t *y) {
    hv_float_t mod = fmodf(*x, *y);
    hv_float_t div = (*x - mod) / *y;
    if (mod == 0) {
        // A zero remainder still carries the divisor's sign, so 4 and -2 leave -0.0.
        mod = copysignf(0, *y);
    } else if ((mod < 0) != (*y < 0)) {
        mod += *y;
        div -= 1;
    }
    hv_float_t floordiv;
    if (div != 0) {
        floordiv = floorf(div);
        // Division may round to just under a whole number; a quotient of 2.9999998 floors to 2 and
        // is corrected to 3.
        if (div - floordiv > 0.5f) {
            floordiv += 1;
        }
    } else {
        // Keeps the sign of the true quotient on a zero result.
        floordiv = copysignf(0, *x / *y);
    }
    *x = floordiv;
    *y = mod;
}

hv_obj_t hv_obj_float_binary_op(hv_binary_op_t op, hv_float_t lhs_val, hv_obj_t rhs_in) {
    // A complex right operand takes over the whole operation, with the float widened to a zero
    // imaginary part.
    if (hv_obj_is_type(rhs_in, &hv_type_complex)) {
        return hv_obj_complex_binary_op(op, lhs_val, 0, rhs_in);
    }
    hv_float_t rhs_val;
    if (!hv_obj_get_float_maybe(rhs_in, &rhs_val)) {
        // Null reports an operand that has no float value, leaving the error to the caller.
        return HV_OBJ_NULL;
    }
    // In-place operators are shifted onto the plain ones, which works only while both runs of the
    // enum keep the same order.
    if (op >= HV_BINARY_OP_INPLACE_OR && op <= HV_BINARY_OP_INPLACE_POWER) {
        op = (hv_binary_op_t)(op + (HV_BINARY_OP_OR - HV_BINARY_OP_INPLACE_OR));
    }
    switch (op) {
        case HV_BINARY_OP_LESS:
            return hv_obj_new_bool(lhs_val < rhs_val);
        case HV_BINARY_OP_MORE:
            return hv_obj_new_bool(lhs_val > rhs_val);
        case HV_BINARY_OP_EQUAL:
            return hv_obj_new_bool(lhs_val == rhs_val);
        case HV_BINARY_OP_LESS_EQUAL:
            return hv_obj_new_bool(lhs_val <= rhs_val);
        case HV_BINARY_OP_MORE_EQUAL:
            return hv_obj_new_bool(lhs_val >= rhs_val);
        case HV_BINARY_OP_ADD:
            return hv_obj_new_float(lhs_val + rhs_val);
        case HV_BINARY_OP_SUBTRACT:
            return hv_obj_new_float(lhs_val - rhs_val);
        case HV_BINARY_OP_MULTIPLY:
            return hv_obj_new_float(lhs_val * rhs_val);
        case HV_BINARY_OP_TRUE_DIVIDE:
            // True for -0.0 as well.
            if (rhs_val == 0) {
                hv_raise_ZeroDivisionError();
            }
            return hv_obj_new_float(lhs_val / rhs_val);
        case HV_BINARY_OP_FLOOR_DIVIDE:
            if (rhs_val == 0) {
                hv_raise_ZeroDivisionError();
            }
            hv_obj_float_divmod(&lhs_val, &rhs_val);
            return hv_obj_new_float(lhs_val);
        case HV_BINARY_OP_MODULO: {
            if (rhs_val == 0) {
                hv_raise_ZeroDivisionError();
            }
            // The same remainder rule as hv_obj_float_divmod, without the quotient: for 5 and -3,
            // fmodf gives 2, the signs differ, and the result is -1.
            hv_float_t r = fmodf(lhs_val, rhs_val);
            if (r == 0) {
                r = copysignf(0, rhs_val);
            } else if ((r < 0) != (rhs_val < 0)) {
                r += rhs_val;
            }
            return hv_obj_new_float(r);
        }
        case HV_BINARY_OP_POWER:
            // An exponent of minus infinity is let through, as powf defines zero to that power as
            // infinity.
            if (lhs_val == 0 && rhs_val < 0 && !isinf(rhs_val)) {
                hv_raise_ZeroDivisionError();
            }
            // The self-comparison excludes NaN, and infinities equal their own floor, so only
            // finite fractional exponents such as 0.5 go to the complex power.
            if (lhs_val < 0 && rhs_val == rhs_val && rhs_val != floorf(rhs_val)) {
                // A negative base with a fractional exponent: the complex power.
                return hv_obj_complex_binary_op(HV_BINARY_OP_POWER, lhs_val, 0, rhs_in);
            }
            return hv_obj_new_float(powf(lhs_val, rhs_val));
        case HV_BINARY_OP_DIVMOD: {
            if (rhs_val == 0) {
                hv_raise_ZeroDivisionError();
            }
            hv_obj_float_divmod(&lhs_val, &rhs_val);
            // By now the two variables hold the quotient and the remainder, not the operands.
            hv_obj_t items[2] = {hv_obj_new_float(lhs_val), hv_obj_new_float(rhs_val)};
            return hv_obj_new_tuple(2, items);
        }
        default:
            return HV_OBJ_NULL;
    }
}

// Comparison goes by value: NaN is unequal to itself, and 1.0 equals the integer 1, which is why
// hv_float_hash follows the integer hash.
HV_DEFINE_CONST_OBJ_TYPE(hv_type_float, HV_QSTR_float,
    TYPEFLAG_EQ_IRREFLEXIVE | TYPEFLAG_EQ_ACROSS_TYPES | TYPEFLAG_JSON, make_new, float_make_new, print, float_print,
    unary_op, float_unary_op, binary_op, float_binary_op);
