// The math module: single-precision functions over the C library's float routines, with domain checks
// only for sqrt and log.
#include <math.h>
#include <string.h>

#include "py/objfun.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/objtuple.h"
#include "py/runtime.h"

namespace {

// Unboxes the arguments to floats, applies a C routine and boxes the result; four macros,
// differing in argument count and result type, generate most of the functions. sqrt and log are
// written out because they can end in math_error, which raises and does not return. frexp and modf
// are written out because they return pairs, and ldexp because it needs an integer exponent.
// Elsewhere an input outside the domain gives what the C routine gives: acos(2) is nan, not an
// exception.
[[noreturn]] void math_error() { hv_raise_ValueError(HV_ERROR_TEXT("math domain error")); }

inline hv_float_t arg(hv_obj_t o) { return hv_obj_get_float(o); }

// A constant float word: the boxed form of a float's bits (see py/obj.h).
constexpr uint32_t float_word(uint32_t bits) { return ((bits & ~3u) | 2u) + 0x80800000u; }

// Makes both the function and the math_..._obj that the globals table points at. expr is pasted in
// as text and must call its argument x.
#define MATH_FUN_1(name, expr) \
    hv_obj_t math_##name(hv_obj_t x_in) { \
        hv_float_t x = arg(x_in); \
        return hv_obj_new_float(expr); \
    } \
    HV_DEFINE_CONST_FUN_OBJ_1(math_##name##_obj, math_##name);

#define MATH_FUN_2(name, expr) \
    hv_obj_t math_##name(hv_obj_t x_in, hv_obj_t y_in) { \
        hv_float_t x = arg(x_in); \
        hv_float_t y = arg(y_in); \
        return hv_obj_new_float(expr); \
    } \
    HV_DEFINE_CONST_FUN_OBJ_2(math_##name##_obj, math_##name);

// The rounding is done by expr, before the conversion to an integer: for -1.5, ceil and trunc give
// -1 and floor gives -2.
#define MATH_FUN_1_TO_INT(name, expr) \
    hv_obj_t math_##name(hv_obj_t x_in) { \
        hv_float_t x = arg(x_in); \
        return hv_obj_new_int_from_float(expr); \
    } \
    HV_DEFINE_CONST_FUN_OBJ_1(math_##name##_obj, math_##name);

// name stands only beside ##, so it is not macro-expanded, even where the C library defines
// isfinite or isnan as a macro.
#define MATH_FUN_1_TO_BOOL(name, expr) \
    hv_obj_t math_##name(hv_obj_t x_in) { \
        hv_float_t x = arg(x_in); \
        return hv_obj_new_bool(expr); \
    } \
    HV_DEFINE_CONST_FUN_OBJ_1(math_##name##_obj, math_##name);

hv_obj_t math_sqrt(hv_obj_t x_in) {
    hv_float_t x = arg(x_in);
    // NaN compares false and passes through to sqrtf, which returns NaN; -0.0 passes too.
    if (x < 0) {
        math_error();
    }
    return hv_obj_new_float(sqrtf(x));
}
HV_DEFINE_CONST_FUN_OBJ_1(math_sqrt_obj, math_sqrt);

MATH_FUN_2(pow, powf(x, y))
MATH_FUN_1(exp, expf(x))
MATH_FUN_1(cos, cosf(x))
MATH_FUN_1(sin, sinf(x))
MATH_FUN_1(tan, tanf(x))
MATH_FUN_1(acos, acosf(x))
MATH_FUN_1(asin, asinf(x))
MATH_FUN_1(atan, atanf(x))
MATH_FUN_2(atan2, atan2f(x, y))
MATH_FUN_1_TO_INT(ceil, ceilf(x))
MATH_FUN_1_TO_INT(floor, floorf(x))
MATH_FUN_1_TO_INT(trunc, truncf(x))
MATH_FUN_2(copysign, copysignf(x, y))
MATH_FUN_1(fabs, fabsf(x))
MATH_FUN_2(fmod, fmodf(x, y))
MATH_FUN_1_TO_BOOL(isfinite, isfinite(x))
MATH_FUN_1_TO_BOOL(isinf, isinf(x))
MATH_FUN_1_TO_BOOL(isnan, isnan(x))
MATH_FUN_1(degrees, x * 57.295776f)
MATH_FUN_1(radians, x * 0.017453292f)

hv_obj_t math_log(size_t n_args, const hv_obj_t *args) {
    hv_float_t x = arg(args[0]);
    // Zero is refused as well, since its logarithm would be minus infinity.
    if (x <= 0) {
        math_error();
    }
    hv_float_t l = logf(x);
    if (n_args == 1) {
        return hv_obj_new_float(l);
    }
    hv_float_t base = arg(args[1]);
    // Base 1 has logarithm 0 and would make the division below divide by zero. Bases between 0 and
    // 1 are allowed. For log(8, 2) the quotient is about 2.0794 / 0.6931 = 3.
    if (base <= 0 || base == 1) {
        math_error();
    }
    return hv_obj_new_float(l / logf(base));
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(math_log_obj, 1, 2, math_log);

hv_obj_t math_frexp(hv_obj_t x_in) {
    int e = 0;
    // The mantissa's magnitude lies in [0.5, 1) unless x is zero: 8.0 gives (0.5, 4), as 0.5 * 2^4
    // = 8.
    hv_float_t m = frexpf(arg(x_in), &e);
    hv_obj_t items[2] = {hv_obj_new_float(m), hv_obj_new_small_int(e)};
    return hv_obj_new_tuple(2, items);
}
HV_DEFINE_CONST_FUN_OBJ_1(math_frexp_obj, math_frexp);

// The exponent is read as a float and cut toward zero: ldexp(1.5, 2.9) uses 2 and gives 6.0.
hv_obj_t math_ldexp(hv_obj_t x_in, hv_obj_t exp_in) { return hv_obj_new_float(ldexpf(arg(x_in), (int)arg(exp_in))); }
HV_DEFINE_CONST_FUN_OBJ_2(math_ldexp_obj, math_ldexp);

hv_obj_t math_modf(hv_obj_t x_in) {
    hv_float_t ip;
    // Both parts carry the sign of x, and the fraction comes first: -2.75 gives (-0.75, -2.0).
    hv_float_t fp = modff(arg(x_in), &ip);
    hv_obj_t items[2] = {hv_obj_new_float(fp), hv_obj_new_float(ip)};
    return hv_obj_new_tuple(2, items);
}
HV_DEFINE_CONST_FUN_OBJ_1(math_modf_obj, math_modf);

// e and pi are stored as ready-made words, so float_word must match the runtime's boxing. For pi,
// 0x40490FDB has its two low bits replaced by 2, giving 0x40490FDA, and the addition makes
// 0xC0C90FDA.
const hv_rom_map_elem_t math_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_math)},
    {HV_ROM_QSTR(HV_QSTR_e), HV_OBJ_FROM_WORD(float_word(0x402DF854))},   // 2.7182817
    {HV_ROM_QSTR(HV_QSTR_pi), HV_OBJ_FROM_WORD(float_word(0x40490FDB))},  // 3.1415927
    {HV_ROM_QSTR(HV_QSTR_sqrt), HV_ROM_PTR(&math_sqrt_obj)},
    {HV_ROM_QSTR(HV_QSTR_pow), HV_ROM_PTR(&math_pow_obj)},
    {HV_ROM_QSTR(HV_QSTR_exp), HV_ROM_PTR(&math_exp_obj)},
    {HV_ROM_QSTR(HV_QSTR_log), HV_ROM_PTR(&math_log_obj)},
    {HV_ROM_QSTR(HV_QSTR_cos), HV_ROM_PTR(&math_cos_obj)},
    {HV_ROM_QSTR(HV_QSTR_sin), HV_ROM_PTR(&math_sin_obj)},
    {HV_ROM_QSTR(HV_QSTR_tan), HV_ROM_PTR(&math_tan_obj)},
    {HV_ROM_QSTR(HV_QSTR_acos), HV_ROM_PTR(&math_acos_obj)},
    {HV_ROM_QSTR(HV_QSTR_asin), HV_ROM_PTR(&math_asin_obj)},
    {HV_ROM_QSTR(HV_QSTR_atan), HV_ROM_PTR(&math_atan_obj)},
    {HV_ROM_QSTR(HV_QSTR_atan2), HV_ROM_PTR(&math_atan2_obj)},
    {HV_ROM_QSTR(HV_QSTR_ceil), HV_ROM_PTR(&math_ceil_obj)},
    {HV_ROM_QSTR(HV_QSTR_copysign), HV_ROM_PTR(&math_copysign_obj)},
    {HV_ROM_QSTR(HV_QSTR_fabs), HV_ROM_PTR(&math_fabs_obj)},
    {HV_ROM_QSTR(HV_QSTR_floor), HV_ROM_PTR(&math_floor_obj)},
    {HV_ROM_QSTR(HV_QSTR_fmod), HV_ROM_PTR(&math_fmod_obj)},
    {HV_ROM_QSTR(HV_QSTR_frexp), HV_ROM_PTR(&math_frexp_obj)},
    {HV_ROM_QSTR(HV_QSTR_ldexp), HV_ROM_PTR(&math_ldexp_obj)},
    {HV_ROM_QSTR(HV_QSTR_modf), HV_ROM_PTR(&math_modf_obj)},
    {HV_ROM_QSTR(HV_QSTR_isfinite), HV_ROM_PTR(&math_isfinite_obj)},
    {HV_ROM_QSTR(HV_QSTR_isinf), HV_ROM_PTR(&math_isinf_obj)},
    {HV_ROM_QSTR(HV_QSTR_isnan), HV_ROM_PTR(&math_isnan_obj)},
    {HV_ROM_QSTR(HV_QSTR_trunc), HV_ROM_PTR(&math_trunc_obj)},
    {HV_ROM_QSTR(HV_QSTR_radians), HV_ROM_PTR(&math_radians_obj)},
    {HV_ROM_QSTR(HV_QSTR_degrees), HV_ROM_PTR(&math_degrees_obj)},
};
HV_DEFINE_CONST_DICT(math_module_globals, math_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_math, math_module_globals);
HV_REGISTER_MODULE(math, hv_module_math);
