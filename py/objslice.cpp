// Slice objects.
#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objslice.h"

#include "py/objfun.h"
#include "py/objtuple.h"
#include "py/runtime.h"

namespace {

// Holds Python slices as three unconverted values and turns them into concrete bounds for a
// sequence. The constructor fills in None for parts left out; printing and attribute access hand
// the values back as given. Integers are asked for only when hv_obj_slice_indices runs with a
// length, either from sequence code or through the indices method.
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

// Gives the resolved bounds as a tuple: slice(1, None).indices(5) is (1, 5, 1).
hv_obj_t slice_indices(hv_obj_t self_in, hv_obj_t length_in) {
    hv_bound_slice_t b;
    hv_obj_slice_indices(self_in, hv_obj_get_int(length_in), &b);
    hv_obj_t items[3] = {hv_obj_new_int(b.start), hv_obj_new_int(b.stop), hv_obj_new_int(b.step)};
    return hv_obj_new_tuple(3, items);
}
HV_DEFINE_CONST_FUN_OBJ_2(slice_indices_obj, slice_indices);

void slice_attr(hv_obj_t self_in, qstr attr, hv_obj_t *dest) {
    if (dest[0] != HV_OBJ_NULL) {
        return;  // slices are read-only
    }
    hv_obj_slice_t *o = (hv_obj_slice_t *)self_in;
    if (attr == HV_QSTR_start) {
        dest[0] = o->start;
    } else if (attr == HV_QSTR_stop) {
        dest[0] = o->stop;
    } else if (attr == HV_QSTR_step) {
        dest[0] = o->step;
    } else if (attr == HV_QSTR_indices) {
        // Filling both places yields a bound method: the function and the slice it is called on.
        // An unknown name leaves dest untouched.
        dest[0] = HV_OBJ_FROM_PTR(&slice_indices_obj);
        dest[1] = self_in;
    }
}

// No unary operators: a slice is unhashable.
hv_obj_t slice_unary_op(hv_unary_op_t op, hv_obj_t self_in) {
    (void)op;
    (void)self_in;
    return HV_OBJ_NULL;
}

hv_obj_t slice_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    if (type != &hv_type_slice) {
        hv_raise_NotImplementedError(HV_ERROR_TEXT("Cannot subclass slice"));
    }
    hv_arg_check_num(n_args, n_kw, 1, 3, false);
    // A lone argument is the stop, as with range: slice(3) has start None, stop 3 and step None.
    if (n_args == 1) {
        return hv_obj_new_slice(hv_const_none, args[0], hv_const_none);
    }
    return hv_obj_new_slice(args[0], args[1], n_args == 3 ? args[2] : hv_const_none);
}

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(hv_type_slice, HV_QSTR_slice, 0, make_new, slice_make_new, print, slice_print, unary_op,
    slice_unary_op, attr, slice_attr);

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
    // A zero step would never advance, and the two branches below cover only positive and negative
    // steps.
    if (step == 0) {
        hv_raise_ValueError_varg(HV_ERROR_TEXT("%q step cannot be zero"), HV_QSTR_slice);
    }
    hv_int_t start, stop;
    if (step > 0) {
        // Defaults 0 and length; negative values count from the end; then clamped to 0..length.
        start = self->start == hv_const_none ? 0 : hv_obj_get_int(self->start);
        stop = self->stop == hv_const_none ? length : hv_obj_get_int(self->stop);
        // With length 5, slice(-2, 9) gives start 3 and a stop clamped from 9 to 5. A start of -9
        // becomes -4 and then 0.
        if (start < 0) {
            start += length;
        }
        if (stop < 0) {
            stop += length;
        }
        start = start < 0 ? 0 : start > length ? length : start;
        stop = stop < 0 ? 0 : stop > length ? length : stop;
    } else {
        // Defaults length - 1 and -1 (before the first item); clamped to -1..length - 1.
        start = length - 1;
        // For slice(None, None, -1) and length 5 the bounds are 4 and -1, which visits 4 down to
        // 0. This -1 is a position before the first item; used again as a Python index it would
        // count from the end. Length 0 gives -1 twice, an empty walk.
        stop = -1;
        if (self->start != hv_const_none) {
            start = hv_obj_get_int(self->start);
            if (start < 0) {
                start += length;
            }
            start = start < 0 ? -1 : start >= length ? length - 1 : start;
        }
        if (self->stop != hv_const_none) {
            stop = hv_obj_get_int(self->stop);
            if (stop < 0) {
                stop += length;
            }
            stop = stop < 0 ? -1 : stop >= length ? length - 1 : stop;
        }
    }
    result->start = start;
    result->stop = stop;
    result->step = step;
}
