// Slices and their resolution against a sequence length.
#pragma once

#include "py/obj.h"

typedef struct hv_obj_slice_t {
    hv_obj_base_t base;
    hv_obj_t start;
    hv_obj_t stop;
    hv_obj_t step;
} hv_obj_slice_t;

// A slice resolved for a length: iterate i from start while (step > 0 ? i < stop : i > stop).
typedef struct hv_bound_slice_t {
    hv_int_t start;
    hv_int_t stop;
    hv_int_t step;
} hv_bound_slice_t;

extern const hv_obj_type_t hv_type_slice;
hv_obj_t hv_obj_new_slice(hv_obj_t start, hv_obj_t stop, hv_obj_t step);
void hv_obj_slice_indices(hv_obj_t self_in, hv_int_t length, hv_bound_slice_t *result);
