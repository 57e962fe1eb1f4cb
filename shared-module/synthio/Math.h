// synthio.Math: a block that combines three block inputs by one of the MathOperation operations.
#pragma once

#include "shared-module/synthio/block.h"

// Values of the MathOperation members (MIN and MAX are not in Python order).
enum class synthio_math_operation_t : uint8_t {
    SUM = 0,
    ADD_SUB = 1,
    PRODUCT = 2,
    MUL_DIV = 3,
    SCALE_OFFSET = 4,
    OFFSET_SCALE = 5,
    LERP = 6,
    CONSTRAINED_LERP = 7,
    DIV_ADD = 8,
    ADD_DIV = 9,
    MID = 10,
    MIN = 11,
    MAX = 12,
    ABS = 13,
};

typedef struct synthio_math_obj_t {
    synthio_block_base_t base;
    synthio_block_slot_t inputs[3];  // a, b, c
    synthio_math_operation_t operation;
} synthio_math_obj_t;

hv_float_t common_hal_synthio_math_tick(hv_obj_t self);
// The operation on three values (any value that is not an operation gives 0).
hv_float_t synthio_math_apply(synthio_math_operation_t operation, hv_float_t a, hv_float_t b, hv_float_t c);
