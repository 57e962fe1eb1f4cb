// Number built-ins: round, and bin, hex and oct through the string-formatting operations.
#include <math.h>

#include "py/builtin.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/runtime.h"

namespace {

// Constant format strings (records so that no call allocates or interns them).
#define CONST_STR(var, text) const hv_obj_str_t var = {{&hv_type_str}, 0, sizeof(text) - 1, (const uint8_t *)(text)}
CONST_STR(fmt_bin, "{:#b}");
CONST_STR(fmt_hex, "%#x");
CONST_STR(fmt_oct, "%#o");

hv_obj_t builtin_bin(hv_obj_t o) {
    hv_obj_t args[2] = {HV_OBJ_FROM_PTR(&fmt_bin), o};
    return hv_obj_str_format(2, args, nullptr);
}

hv_obj_t builtin_hex(hv_obj_t o) { return hv_obj_str_modulo_format(HV_OBJ_FROM_PTR(&fmt_hex), o); }

hv_obj_t builtin_oct(hv_obj_t o) { return hv_obj_str_modulo_format(HV_OBJ_FROM_PTR(&fmt_oct), o); }

bool is_integer(hv_obj_t o) { return hv_obj_is_small_int(o) || hv_obj_is_type(o, &hv_type_int); }

// An integer rounded to a multiple of 10 ** -n (n < 0), ties to the even multiple; big integers work since
// every step is a binary operator.
hv_obj_t round_integer(hv_obj_t x, hv_int_t n) {
    hv_obj_t m = hv_binary_op(HV_BINARY_OP_POWER, hv_obj_new_small_int(10), hv_obj_new_int(-n));
    hv_obj_t half = hv_binary_op(HV_BINARY_OP_FLOOR_DIVIDE, m, hv_obj_new_small_int(2));
    hv_obj_t r = hv_binary_op(HV_BINARY_OP_MODULO, x, m);
    hv_obj_t down = hv_binary_op(HV_BINARY_OP_SUBTRACT, x, r);
    if (hv_binary_op(HV_BINARY_OP_MORE, half, r) == hv_const_true) {
        return down;
    }
    if (hv_binary_op(HV_BINARY_OP_MORE, r, half) != hv_const_true) {
        // A tie: keep `down` when it is the even multiple.
        hv_obj_t q = hv_binary_op(HV_BINARY_OP_FLOOR_DIVIDE, x, m);
        if (!hv_obj_is_true(hv_binary_op(HV_BINARY_OP_AND, q, hv_obj_new_small_int(1)))) {
            return down;
        }
    }
    return hv_binary_op(HV_BINARY_OP_ADD, down, m);
}

hv_obj_t builtin_round(size_t n_args, const hv_obj_t *args) {
    hv_obj_t x = args[0];
    bool have_n = n_args > 1 && args[1] != hv_const_none;
    if (is_integer(x)) {
        if (!have_n) {
            return x;
        }
        hv_int_t n = hv_obj_get_int(args[1]);
        return n >= 0 ? x : round_integer(x, n);
    }
    hv_float_t val = hv_obj_get_float(x);
    if (!have_n) {
        return hv_obj_new_int_from_float(nearbyintf(val));
    }
    hv_float_t p = powf(10, (hv_float_t)hv_obj_get_int(args[1]));
    return hv_obj_new_float(nearbyintf(val * p) / p);
}

}  // namespace

HV_DEFINE_CONST_FUN_OBJ_1(hv_builtin_bin_obj, builtin_bin);
HV_DEFINE_CONST_FUN_OBJ_1(hv_builtin_hex_obj, builtin_hex);
HV_DEFINE_CONST_FUN_OBJ_1(hv_builtin_oct_obj, builtin_oct);
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(hv_builtin_round_obj, 1, 2, builtin_round);
