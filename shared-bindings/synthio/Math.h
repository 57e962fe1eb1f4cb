// synthio.Math and synthio.MathOperation: the Python types.
#pragma once

#include "shared-module/synthio/Math.h"

extern const hv_obj_type_t synthio_math_type;
extern const hv_obj_type_t synthio_math_operation_type;
