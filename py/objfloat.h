// The float and complex types. A float is the object word itself (boxing in py/obj.h); a complex is a heap
// record of two single floats that never changes after creation.
#pragma once

#include "py/obj.h"

typedef struct hv_obj_complex_t {
    hv_obj_base_t base;  // hv_type_complex
    hv_float_t real;
    hv_float_t imag;
} hv_obj_complex_t;

// Float arithmetic with the float value `lhs_val` on the left; HV_OBJ_NULL when rhs is not a number.
hv_obj_t hv_obj_float_binary_op(hv_binary_op_t op, hv_float_t lhs_val, hv_obj_t rhs_in);
// Hash of a float value: the value truncated toward zero (equal integers and floats hash alike).
hv_int_t hv_float_hash(hv_float_t val);
// x becomes the floor quotient of x / y and y the modulus (the divisor's sign); y must be non-zero.
void hv_obj_float_divmod(hv_float_t *x, hv_float_t *y);

hv_obj_t hv_obj_new_complex(hv_float_t real, hv_float_t imag);
void hv_obj_complex_get(hv_obj_t self_in, hv_float_t *real, hv_float_t *imag);
// Complex arithmetic with (lhs_real, lhs_imag) on the left; HV_OBJ_NULL when rhs is not a number.
hv_obj_t hv_obj_complex_binary_op(hv_binary_op_t op, hv_float_t lhs_real, hv_float_t lhs_imag, hv_obj_t rhs_in);
