// The complex type: two single floats in a heap record that never changes after creation.
#include <math.h>

#include "py/argcheck.h"
#include "py/formatfloat.h"
#include "py/hvprint.h"
#include "py/objfloat.h"
#include "py/parsenum.h"
#include "py/runtime.h"

namespace {

// Takes no keywords and at most two positional arguments. One argument is parsed, returned as is
// or converted; two are combined as first + second * 1j.
hv_obj_t complex_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    (void)type;
    hv_arg_check_num(n_args, n_kw, 0, 2, false);
    if (n_args == 0) {
        return hv_obj_new_complex(0, 0);
    }
    if (n_args == 1) {
        hv_obj_t x = args[0];
        // Interned strings are not str records, so their bytes come from the qstr table; the
        // branch below reads the record's own data.
        if (hv_obj_is_qstr(x)) {
            size_t len;
            const char *s = (const char *)qstr_data(HV_OBJ_QSTR_VALUE(x), &len);
            return hv_parse_num_decimal(s, len, true, true, nullptr);
        }
        if (hv_obj_is_type(x, &hv_type_str)) {
            const hv_obj_str_t *s = (const hv_obj_str_t *)x;
            return hv_parse_num_decimal((const char *)s->data, s->len, true, true, nullptr);
        }
        // A complex never changes after creation, so the argument itself can be the result without
        // a copy.
        if (hv_obj_is_type(x, &hv_type_complex)) {
            return x;
        }
        hv_float_t real, imag;
        hv_obj_get_complex(x, &real, &imag);
        return hv_obj_new_complex(real, imag);
    }
    hv_float_t ar, ai;
    if (hv_obj_is_type(args[0], &hv_type_complex)) {
        hv_obj_complex_get(args[0], &ar, &ai);
    } else {
        ar = hv_obj_get_float(args[0]);
        ai = 0;
    }
    // A complex second argument is itself multiplied by 1j, so its imaginary part lands, negated,
    // in the real part. complex(1+2j, 3+4j) has ar=1, ai=2, br=3, bi=4 and gives -3+5j.
    if (hv_obj_is_type(args[1], &hv_type_complex)) {
        hv_float_t br, bi;
        hv_obj_complex_get(args[1], &br, &bi);
        return hv_obj_new_complex(ar - bi, ai + br);
    }
    return hv_obj_new_complex(ar, ai + hv_obj_get_float(args[1]));
}

// A zero real part is left out: 0+2j prints as "2j", while 1+2j prints as "(1+2j)", the middle
// sign coming from the formatter's show-sign flag.
void complex_print(const hv_print_t *print, hv_obj_t o, hv_print_kind_t kind) {
    (void)kind;
    const hv_obj_complex_t *c = (const hv_obj_complex_t *)o;
    if (c->real == 0) {
        hv_print_float(print, c->imag, 'g', 0, '\0', -1, HV_FLOAT_REPR_PREC);
        hv_print_str(print, "j");
        return;
    }
    hv_print_str(print, "(");
    hv_print_float(print, c->real, 'g', 0, '\0', -1, HV_FLOAT_REPR_PREC);
    // NaN is the one float value that differs from itself, so this comparison detects it.
    if (c->imag != c->imag) {
        // The formatter never signs a NaN; the "+" keeps the two parts apart.
        hv_print_str(print, "+");
    }
    hv_print_float(print, c->imag, 'g', FMT_FLAG_SHOW_SIGN, '\0', -1, HV_FLOAT_REPR_PREC);
    hv_print_str(print, "j)");
}

void complex_attr(hv_obj_t self_in, qstr attr, hv_obj_t *dest) {
    // A null dest[0] marks a load; other values mark a store or delete, which leave dest as it was
    // and so are not taken up.
    if (dest[0] != HV_OBJ_NULL) {
        return;  // nothing can be stored or deleted
    }
    const hv_obj_complex_t *c = (const hv_obj_complex_t *)self_in;
    // For other names dest[0] stays null, which tells the caller that nothing was found here.
    if (attr == HV_QSTR_real) {
        dest[0] = hv_obj_new_float(c->real);
    } else if (attr == HV_QSTR_imag) {
        dest[0] = hv_obj_new_float(c->imag);
    }
}

hv_obj_t complex_unary_op(hv_unary_op_t op, hv_obj_t o_in) {
    const hv_obj_complex_t *c = (const hv_obj_complex_t *)o_in;
    switch (op) {
        case HV_UNARY_OP_BOOL:
            return hv_obj_new_bool(c->real != 0 || c->imag != 0);
        case HV_UNARY_OP_HASH:
            // Equal parts give equal hashes. XOR ignores order, so 1+2j and 2+1j collide, which a
            // hash may do.
            return HV_OBJ_NEW_SMALL_INT(hv_float_hash(c->real) ^ hv_float_hash(c->imag));
        case HV_UNARY_OP_POSITIVE:
            return o_in;
        case HV_UNARY_OP_NEGATIVE:
            return hv_obj_new_complex(-c->real, -c->imag);
        case HV_UNARY_OP_ABS:
            // The distance from the origin: 3+4j gives sqrt(9 + 16) = 5.
            return hv_obj_new_float(sqrtf(c->real * c->real + c->imag * c->imag));
        default:
            return HV_OBJ_NULL;
    }
}

hv_obj_t complex_binary_op(hv_binary_op_t op, hv_obj_t lhs_in, hv_obj_t rhs_in) {
    const hv_obj_complex_t *c = (const hv_obj_complex_t *)lhs_in;
    return hv_obj_complex_binary_op(op, c->real, c->imag, rhs_in);
}

}  // namespace

hv_obj_t hv_obj_new_complex(hv_float_t real, hv_float_t imag) {
    hv_obj_complex_t *o = hv_obj_malloc(hv_obj_complex_t, &hv_type_complex);
    o->real = real;
    o->imag = imag;
    return HV_OBJ_FROM_PTR(o);
}

void hv_obj_complex_get(hv_obj_t self_in, hv_float_t *real, hv_float_t *imag) {
    const hv_obj_complex_t *c = (const hv_obj_complex_t *)self_in;
    *real = c->real;
    *imag = c->imag;
}

hv_obj_t hv_obj_complex_binary_op(hv_binary_op_t op, hv_float_t lhs_real, hv_float_t lhs_imag, hv_obj_t rhs_in) {
    hv_float_t rhs_real, rhs_imag;
    // A right operand that has no complex value yields null, meaning "not supported", rather than
    // an exception.
    if (!hv_obj_get_complex_maybe(rhs_in, &rhs_real, &rhs_imag)) {
        return HV_OBJ_NULL;
    }
    // Maps an in-place operator to its plain one by the fixed distance between the two enum
    // blocks, which must therefore list their operators in the same order. The result is a new
    // object, as the left one cannot change.
    if (op >= HV_BINARY_OP_INPLACE_OR && op <= HV_BINARY_OP_INPLACE_POWER) {
        op = (hv_binary_op_t)(op + (HV_BINARY_OP_OR - HV_BINARY_OP_INPLACE_OR));
    }
    hv_float_t a = lhs_real, b = lhs_imag, c = rhs_real, d = rhs_imag;
    switch (op) {
        case HV_BINARY_OP_EQUAL:
            return hv_obj_new_bool(a == c && b == d);
        case HV_BINARY_OP_ADD:
            return hv_obj_new_complex(a + c, b + d);
        case HV_BINARY_OP_SUBTRACT:
            return hv_obj_new_complex(a - c, b - d);
        case HV_BINARY_OP_FLOOR_DIVIDE:
            hv_raise_TypeError(HV_ERROR_TEXT("can't truncate-divide a complex number"));
        case HV_BINARY_OP_TRUE_DIVIDE:
            // A real divisor divides both parts directly: (4+2j) / 2 is 2+1j.
            if (d == 0) {
                if (c == 0) {
                    hv_raise_msg(&hv_type_ZeroDivisionError, HV_ERROR_TEXT("complex divide by zero"));
                }
                return hv_obj_new_complex(a / c, b / c);
            }
            // A purely imaginary divisor swaps the parts and negates one: (4+2j) / 2j gives b/d =
            // 1 and -a/d = -2, so 1-2j.
            if (c == 0) {
                return hv_obj_new_complex(b / d, -a / d);
            } else {
                // Multiply by the reciprocal of the divisor.
                hv_float_t m = c * c + d * d;
                // m is taken before c and d are overwritten, since both need the old values. For
                // (1+2j) / (1+1j), m=2, c=0.5 and d=-0.5; the multiplication below then gives
                // 1.5+0.5j.
                c = c / m;
                d = -d / m;
            }
            [[fallthrough]];
        case HV_BINARY_OP_MULTIPLY:
            return hv_obj_new_complex(c * a - d * b, d * a + c * b);
        case HV_BINARY_OP_POWER: {
            hv_float_t m = sqrtf(a * a + b * b);
            if (m == 0) {
                // A zero base has no logarithm and is settled here: with a real exponent, 0 gives
                // 1 and a positive one gives 0; the rest raise.
                if (d == 0 && c >= 0) {
                    return hv_obj_new_complex(c == 0 ? 1 : 0, 0);
                }
                hv_raise_msg(&hv_type_ZeroDivisionError, HV_ERROR_TEXT("0.0 to a complex power"));
            }
            // Works in polar form: the base is exp(ln + theta*j), so multiplying that exponent by
            // c+dj gives the log of the magnitude and the angle. For 1j ** 2, ln=0 and theta=pi/2,
            // so mag=1 and angle=pi, which is about -1.
            hv_float_t ln = logf(m);
            hv_float_t theta = atan2f(b, a);
            hv_float_t mag = expf(c * ln - theta * d);
            hv_float_t angle = ln * d + c * theta;
            return hv_obj_new_complex(mag * cosf(angle), mag * sinf(angle));
        }
        default:
            return HV_OBJ_NULL;
    }
}

HV_DEFINE_CONST_OBJ_TYPE(hv_type_complex, HV_QSTR_complex, TYPEFLAG_EQ_IRREFLEXIVE | TYPEFLAG_EQ_ACROSS_TYPES, make_new,
    complex_make_new, print, complex_print, unary_op, complex_unary_op, binary_op, complex_binary_op, attr,
    complex_attr);
