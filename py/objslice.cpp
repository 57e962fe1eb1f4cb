// Slice objects.
#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objslice.h"

#include "py/runtime.h"

namespace {

void slice_print(const hv_print_t *print, hv_obj_t o_in, hv_print_kind_t kind) {
    (void)kind;
    hv_obj_slice_t *o = (hv_obj_slice_t *)o_in;
    hv_print_str(print, "slice(");
    hv_obj_print_helper(print, o->start, PRINT_REPR);
    hv_print_str(print, ", ");
    hv_obj_print_helper(print, o->stop, PRINT_REPR);
    hv_print_str(print, ", ");
    hv_obj_print_helper(print, o->step, PRINT_REPR);
    hv_print_str(print, ")");
}

void slice_attr(hv_obj_t self_in, qstr attr, hv_obj_t *dest) {
    if (dest[0] != HV_OBJ_NULL) {
        return;
    }
    hv_obj_slice_t *o = (hv_obj_slice_t *)self_in;
    if (attr == HV_QSTR_start) {
        dest[0] = o->start;
    } else if (attr == HV_QSTR_stop) {
        dest[0] = o->stop;
    } else if (attr == HV_QSTR_step) {
        dest[0] = o->step;
    }
}

hv_obj_t slice_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    (void)type;
    hv_arg_check_num(n_args, n_kw, 1, 3, false);
    if (n_args == 1) {
        return hv_obj_new_slice(hv_const_none, args[0], hv_const_none);
    }
    return hv_obj_new_slice(args[0], args[1], n_args == 3 ? args[2] : hv_const_none);
}

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(hv_type_slice, HV_QSTR_slice, 0, make_new, slice_make_new, print, slice_print, attr,
    slice_attr);

hv_obj_t hv_obj_new_slice(hv_obj_t start, hv_obj_t stop, hv_obj_t step) {
    hv_obj_slice_t *o = hv_obj_malloc(hv_obj_slice_t, &hv_type_slice);
    o->start = start;
    o->stop = stop;
    o->step = step;
    return HV_OBJ_FROM_PTR(o);
}

void hv_obj_slice_indices(hv_obj_t self_in, hv_int_t length, hv_bound_slice_t *result) {
    hv_obj_slice_t *self = (hv_obj_slice_t *)self_in;
    hv_int_t step = self->step == hv_const_none ? 1 : hv_obj_get_int(self->step);
    if (step == 0) {
        hv_raise_ValueError(HV_ERROR_TEXT("slice step can't be zero"));
    }
    hv_int_t start, stop;
    if (self->start == hv_const_none) {
        start = step < 0 ? length - 1 : 0;
    } else {
        start = hv_obj_get_int(self->start);
        if (start < 0) {
            start += length;
            if (start < 0) {
                start = step < 0 ? -1 : 0;
            }
        } else if (start >= length) {
            start = step < 0 ? length - 1 : length;
        }
    }
    if (self->stop == hv_const_none) {
        stop = step < 0 ? -1 : length;
    } else {
        stop = hv_obj_get_int(self->stop);
        if (stop < 0) {
            stop += length;
            if (stop < 0) {
                stop = step < 0 ? -1 : 0;
            }
        } else if (stop >= length) {
            stop = step < 0 ? length - 1 : length;
        }
    }
    result->start = start;
    result->stop = stop;
    result->step = step;
}
