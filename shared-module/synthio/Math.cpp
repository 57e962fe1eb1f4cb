// synthio.Math's tick (see Math.h).
#include "shared-module/synthio/Math.h"

#include <math.h>

namespace {
hv_float_t min3(hv_float_t a, hv_float_t b, hv_float_t c) { return fminf(a, fminf(b, c)); }
hv_float_t max3(hv_float_t a, hv_float_t b, hv_float_t c) { return fmaxf(a, fmaxf(b, c)); }
}  // namespace

hv_float_t synthio_math_apply(synthio_math_operation_t operation, hv_float_t a, hv_float_t b, hv_float_t c) {
    switch (operation) {
        case synthio_math_operation_t::SUM:
            return a + b + c;
        case synthio_math_operation_t::ADD_SUB:
            return a + b - c;
        case synthio_math_operation_t::PRODUCT:
            return a * b * c;
        case synthio_math_operation_t::MUL_DIV:
            return c == 0 ? 0 : a * b / c;
        case synthio_math_operation_t::SCALE_OFFSET:
            return a * b + c;
        case synthio_math_operation_t::OFFSET_SCALE:
            return (a + b) * c;
        case synthio_math_operation_t::LERP:
            return (1 - c) * a + c * b;
        case synthio_math_operation_t::CONSTRAINED_LERP:
            c = c < 0 ? 0 : c > 1 ? 1 : c;
            return (1 - c) * a + c * b;
        case synthio_math_operation_t::DIV_ADD:
            return b == 0 ? 0 : a / b + c;
        case synthio_math_operation_t::ADD_DIV:
            return c == 0 ? 0 : (a + b) / c;
        case synthio_math_operation_t::MID:
            return fmaxf(fminf(a, b), fminf(fmaxf(a, b), c));
        case synthio_math_operation_t::MIN:
            return min3(a, b, c);
        case synthio_math_operation_t::MAX:
            return max3(a, b, c);
        case synthio_math_operation_t::ABS:
            return fabsf(a);
    }
    return 0;
}

hv_float_t common_hal_synthio_math_tick(hv_obj_t self_in) {
    synthio_math_obj_t *self = (synthio_math_obj_t *)HV_OBJ_TO_PTR(self_in);
    hv_float_t a = synthio_block_slot_get(&self->inputs[0]);
    if (self->operation == synthio_math_operation_t::ABS) return fabsf(a);
    hv_float_t b = synthio_block_slot_get(&self->inputs[1]);
    hv_float_t c = synthio_block_slot_get(&self->inputs[2]);
    return synthio_math_apply(self->operation, a, b, c);
}
