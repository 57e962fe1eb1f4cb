// The random module: the Yasmarang 32-bit generator, seeded from the hardware entropy source on first use
// unless the program seeds it.
//
// The generator state is global and lives across program runs within one boot; only seed() resets it.
#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "py/hal.h"

// The port's entropy source (the os module's urandom): true when `length` bytes were written.

namespace {

// The generator's published starting constants.
constexpr uint32_t YASMARANG_PAD_START = 0xEDA4BABA;
// Doubles as the mark for "not seeded yet": while it holds the start value, the next draw fetches
// a seed.
uint32_t yasmarang_pad = YASMARANG_PAD_START;
// The start values of these three are repeated in random_seed; change them in both places.
uint32_t yasmarang_n = 69;
uint32_t yasmarang_d = 233;
uint8_t yasmarang_dat = 0;

// k must be 1 to 31: with 0 the right shift would be by 32, which is undefined.
inline uint32_t rotl(uint32_t v, unsigned k) { return (v << k) | (v >> (32 - k)); }

uint32_t yasmarang() {
    if (yasmarang_pad == YASMARANG_PAD_START) {
        if (!hv_hal_entropy((uint8_t *)&yasmarang_pad, sizeof yasmarang_pad)) {
            // Without entropy the sequence depends on the moment of the first draw.
            yasmarang_pad = (uint32_t)hv_hal_ticks_ms();
        }
    }
    // Unsigned arithmetic wraps modulo 2^32, and the generator relies on that. The order of the
    // steps matters too, because each one reads values the steps before it have just replaced.
    uint32_t a = yasmarang_pad + yasmarang_dat + yasmarang_d * yasmarang_n;
    yasmarang_pad = rotl(a, 3);
    yasmarang_n = yasmarang_pad | 2;
    yasmarang_d ^= rotl(a, 2);
    yasmarang_dat = (uint8_t)((yasmarang_dat ^ (yasmarang_d >> 8) ^ yasmarang_pad ^ 1) & 0xFF);
    return yasmarang_pad ^ (yasmarang_pad >> 18) ^ (yasmarang_d << 5) ^ ((uint32_t)yasmarang_dat << 1);
}

hv_float_t random_float() {
    // Puts 23 random bits under the exponent of 1.0, which gives a float in [1, 2); subtracting 1
    // leaves [0, 1). Mantissa bits 0x400000 give 1.5 and so 0.5.
    uint32_t bits = 0x3F800000u | (yasmarang() & 0x7FFFFFu);
    hv_float_t f;
    memcpy(&f, &bits, sizeof f);
    return f - 1.0f;
}

}  // namespace

// A uniform choice from range(start, stop, step), which the caller knows to be non-empty.
hv_int_t shared_modules_random_randrange(hv_int_t start, hv_int_t stop, hv_int_t step) {
    uint32_t n;
    if (step > 0) {
        // Rounds up so that a last partial step counts: 0, 10, 3 gives 12 / 3 = 4 values, namely
        // 0, 3, 6 and 9.
        n = (uint32_t)((stop - start + step - 1) / step);
    } else if (step == -1) {
        n = (uint32_t)(start - stop);
    } else {
        // The same with signs reversed: 10, 0, -3 gives -12 / -3 = 4 values, namely 10, 7, 4 and
        // 1.
        n = (uint32_t)((stop - start + step + 1) / step);
    }
    uint32_t mask = 1;
    // Widens the mask until it covers every bit of n: for n = 10 it goes 1, 3, 7, 15.
    while ((n & mask) < n) {
        mask = (mask << 1) | 1;
    }
    uint32_t r;
    // Draws outside the range are thrown away, as a remainder would favour the low values. With n
    // = 10, results 10 to 15 are drawn again. At least half of the masked values fit, but n = 0
    // would loop for ever, so callers must rule out an empty range.
    do {
        r = yasmarang() & mask;
    } while (r >= n);
    return start + step * (hv_int_t)r;
}

namespace {

// Resets all four state variables, so earlier draws have no influence on the sequence that
// follows.
hv_obj_t random_seed(hv_obj_t seed_in) {
    yasmarang_pad = (uint32_t)hv_obj_get_int_truncated(seed_in);
    yasmarang_n = 69;
    yasmarang_d = 233;
    yasmarang_dat = 0;
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(random_seed_obj, random_seed);

hv_obj_t random_getrandbits(hv_obj_t k_in) {
    hv_int_t k = hv_obj_get_int(k_in);
    if (k < 0 || k > 32) {
        hv_raise_ValueError(nullptr);
    }
    if (k == 0) {
        return hv_obj_new_small_int(0);
    }
    // A shift by 32 is undefined, so the full width has its own case; k = 5 gives 31.
    uint32_t mask = k == 32 ? 0xFFFFFFFFu : ((1u << k) - 1);
    return hv_obj_new_int_from_uint(yasmarang() & mask);
}
HV_DEFINE_CONST_FUN_OBJ_1(random_getrandbits_obj, random_getrandbits);

[[noreturn]] void raise_unreachable() { hv_raise_ValueError(HV_ERROR_TEXT("stop not reachable from start")); }

hv_obj_t random_randrange(size_t n_args, const hv_obj_t *args) {
    hv_int_t start = 0;
    hv_int_t stop;
    hv_int_t step = 1;
    if (n_args == 1) {
        stop = hv_obj_get_int(args[0]);
        if (stop <= 0) {
            raise_unreachable();
        }
    } else {
        start = hv_obj_get_int(args[0]);
        stop = hv_obj_get_int(args[1]);
        if (n_args == 2) {
            if (start >= stop) {
                raise_unreachable();
            }
        } else {
            step = hv_obj_get_int(args[2]);
            // Must come before the draw, which would otherwise divide by zero.
            if (step == 0) {
                hv_raise_ValueError_varg(HV_ERROR_TEXT("%q step cannot be zero"), HV_QSTR_randrange);
            }
            // Keeps empty ranges away from the draw, for either direction of step.
            if ((step > 0 && start >= stop) || (step < 0 && start <= stop)) {
                hv_raise_ValueError(HV_ERROR_TEXT("invalid step"));
            }
        }
    }
    return hv_obj_new_int(shared_modules_random_randrange(start, stop, step));
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(random_randrange_obj, 1, 3, random_randrange);

hv_obj_t random_randint(hv_obj_t a_in, hv_obj_t b_in) {
    hv_int_t a = hv_obj_get_int(a_in);
    hv_int_t b = hv_obj_get_int(b_in);
    if (b < a) {
        hv_raise_ValueError(nullptr);
    }
    // b itself can be drawn, hence the + 1: randint(1, 6) picks from the six values of range(1,
    // 7).
    return hv_obj_new_int(shared_modules_random_randrange(a, b + 1, 1));
}
HV_DEFINE_CONST_FUN_OBJ_2(random_randint_obj, random_randint);

hv_obj_t random_choice(hv_obj_t seq) {
    hv_int_t len = hv_obj_get_int(hv_obj_len(seq));
    // An empty sequence would be an empty range, on which the draw never ends.
    if (len == 0) {
        hv_raise_IndexError(HV_ERROR_TEXT("empty sequence"));
    }
    hv_int_t i = shared_modules_random_randrange(0, len, 1);
    return hv_obj_subscr(seq, hv_obj_new_small_int(i), HV_OBJ_SENTINEL);
}
HV_DEFINE_CONST_FUN_OBJ_1(random_choice_obj, random_choice);

hv_obj_t random_random() { return hv_obj_new_float(random_float()); }
HV_DEFINE_CONST_FUN_OBJ_0(random_random_obj, random_random);

hv_obj_t random_uniform(hv_obj_t a_in, hv_obj_t b_in) {
    hv_float_t a = hv_obj_get_float(a_in);
    hv_float_t b = hv_obj_get_float(b_in);
    // Also works with the bounds reversed: for a = 5 and b = 1, a draw of 0.5 gives -4 * 0.5 + 5 =
    // 3.
    return hv_obj_new_float((b - a) * random_float() + a);
}
HV_DEFINE_CONST_FUN_OBJ_2(random_uniform_obj, random_uniform);

const hv_rom_map_elem_t random_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_random)},
    {HV_ROM_QSTR(HV_QSTR_seed), HV_ROM_PTR(&random_seed_obj)},
    {HV_ROM_QSTR(HV_QSTR_getrandbits), HV_ROM_PTR(&random_getrandbits_obj)},
    {HV_ROM_QSTR(HV_QSTR_randrange), HV_ROM_PTR(&random_randrange_obj)},
    {HV_ROM_QSTR(HV_QSTR_randint), HV_ROM_PTR(&random_randint_obj)},
    {HV_ROM_QSTR(HV_QSTR_choice), HV_ROM_PTR(&random_choice_obj)},
    {HV_ROM_QSTR(HV_QSTR_random), HV_ROM_PTR(&random_random_obj)},
    {HV_ROM_QSTR(HV_QSTR_uniform), HV_ROM_PTR(&random_uniform_obj)},
};
HV_DEFINE_CONST_DICT(random_module_globals, random_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_random, random_module_globals);
HV_REGISTER_MODULE(random, hv_module_random);
