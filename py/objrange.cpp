// range, enumerate and zip: the iterator types loops need most.
#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objfun.h"
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// Implements three lazy sources of loop items: an immutable arithmetic sequence, a counter paired
// with another iterator, and a lockstep walk over several iterators. A range object stores only
// start, stop and step; its length, its truth value, indexing and slicing are computed from them
// on demand, and iteration copies them into a small cursor in the caller's buffer. The enumerate
// and zip objects are their own iterators: they hold inner iterators obtained at construction and
// build a fresh tuple for each step. All three signal their end with HV_OBJ_STOP_ITERATION.
extern const hv_obj_type_t hv_type_range;

namespace {

// A range: machine integers; the length and items follow from start, stop and a non-zero step.
struct hv_obj_range_t {
    hv_obj_base_t base;
    hv_int_t start;
    hv_int_t stop;
    hv_int_t step;
};

// Holds its own copy of the bounds instead of a pointer to the range, so stepping never touches
// the range object.
struct hv_obj_range_it_t {
    hv_obj_base_t base;
    hv_int_t cur;
    hv_int_t stop;
    hv_int_t step;
};
// range_getiter writes this struct over the caller's buffer, so a larger struct would overrun it.
static_assert(sizeof(hv_obj_range_it_t) <= sizeof(hv_obj_iter_buf_t), "fits the iterator buffer");

hv_obj_t range_it_iternext(hv_obj_t o_in) {
    hv_obj_range_it_t *o = (hv_obj_range_it_t *)o_in;
    // The sign of step picks the comparison: a rising range ends once cur reaches or passes stop,
    // a falling one once it is at or below it. With 0, 5, 2 the values are 0, 2, 4, and cur = 6
    // ends it. At the end cur stays put, so further calls stop again.
    if ((o->step > 0 && o->cur < o->stop) || (o->step < 0 && o->cur > o->stop)) {
        hv_obj_t o_out = hv_obj_new_int(o->cur);
        o->cur += o->step;
        return o_out;
    }
    return HV_OBJ_STOP_ITERATION;
}

// With TYPEFLAG_ITER_IS_NEXT the iter slot holds the step function itself, not a function that
// returns an iterator.
HV_DEFINE_CONST_OBJ_TYPE(range_it_type, HV_QSTR_iterator, TYPEFLAG_ITER_IS_NEXT, iter, range_it_iternext);

hv_int_t range_len(const hv_obj_range_t *self) {
    // Rounded toward zero; computed in 64 bits so extreme bounds cannot overflow.
    int64_t len = (int64_t)self->stop - self->start + self->step + (self->step > 0 ? -1 : 1);
    // Adding step less one unit in its direction makes the truncating division round a partial
    // last step up. For 0, 10, 3: (10 + 3 - 1) / 3 = 4, for 0, 3, 6, 9. For 10, 0, -3: (-10 - 3 +
    // 1) / -3 = 4, for 10, 7, 4, 1. Bounds that run against step, such as 5, 0, 1, give -5, which
    // becomes 0.
    len /= self->step;
    return len < 0 ? 0 : (hv_int_t)len;
}

// Does not check step: callers must pass a non-zero one, since range_len divides by it.
hv_obj_range_t *range_new(const hv_obj_type_t *type, hv_int_t start, hv_int_t stop, hv_int_t step) {
    hv_obj_range_t *o = hv_obj_malloc(hv_obj_range_t, type);
    o->start = start;
    o->stop = stop;
    o->step = step;
    return o;
}

void range_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)kind;
    hv_obj_range_t *self = (hv_obj_range_t *)self_in;
    hv_printf(print, "range(%d, %d", (int)self->start, (int)self->stop);
    if (self->step == 1) {
        hv_print_str(print, ")");
    } else {
        hv_printf(print, ", %d)", (int)self->step);
    }
}

hv_obj_t range_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_arg_check_num(n_args, n_kw, 1, 3, false);
    hv_int_t start = 0, stop, step = 1;
    if (n_args == 1) {
        stop = hv_obj_get_int(args[0]);
    } else {
        start = hv_obj_get_int(args[0]);
        stop = hv_obj_get_int(args[1]);
        if (n_args == 3) {
            step = hv_obj_get_int(args[2]);
            // Refused here because range_len would divide by zero and range_it_iternext would end
            // at once.
            if (step == 0) {
                hv_raise_ValueError_varg(HV_ERROR_TEXT("%q step cannot be zero"), HV_QSTR_range);
            }
        }
    }
    return HV_OBJ_FROM_PTR(range_new(type, start, stop, step));
}

hv_obj_t range_unary_op(hv_unary_op_t op, hv_obj_t self_in) {
    hv_obj_range_t *self = (hv_obj_range_t *)self_in;
    hv_int_t len = range_len(self);
    switch (op) {
        case HV_UNARY_OP_BOOL:
            return hv_obj_new_bool(len > 0);
        case HV_UNARY_OP_LEN:
            return hv_obj_new_small_int(len);
        default:
            // A null result tells the caller that the operator is not supported.
            return HV_OBJ_NULL;
    }
}

hv_obj_t range_subscr(hv_obj_t self_in, hv_obj_t index, hv_obj_t value) {
    // The sentinel marks a read; a store or a deletion is turned down with null, as a range cannot
    // change.
    if (value != HV_OBJ_SENTINEL) {
        return HV_OBJ_NULL;
    }
    hv_obj_range_t *self = (hv_obj_range_t *)self_in;
    hv_int_t len = range_len(self);
    if (hv_obj_is_type(index, &hv_type_slice)) {
        hv_bound_slice_t b;
        hv_obj_slice_indices(index, len, &b);
        // A slice is another range, with no items copied. Slice positions map to values by start +
        // step * position, and the steps multiply: positions 1 to 4 of range(0, 10, 2) give
        // range(2, 8, 2), which is 2, 4, 6.
        return HV_OBJ_FROM_PTR(range_new(&hv_type_range, self->start + self->step * b.start,
            self->start + self->step * b.stop, self->step * b.step));
    }
    size_t i = hv_get_index(self->base.type, (size_t)len, index, false);
    return hv_obj_new_int(self->start + (hv_int_t)i * self->step);
}

hv_obj_t range_getiter(hv_obj_t o_in, hv_obj_iter_buf_t *iter_buf) {
    hv_obj_range_t *o = (hv_obj_range_t *)o_in;
    hv_obj_range_it_t *it = (hv_obj_range_it_t *)iter_buf;
    it->base.type = &range_it_type;
    it->cur = o->start;
    it->stop = o->stop;
    it->step = o->step;
    return HV_OBJ_FROM_PTR(it);
}

void range_attr(hv_obj_t self_in, qstr attr, hv_obj_t *dest) {
    if (dest[0] != HV_OBJ_NULL) {
        // Leaving dest[0] set reports that the store was not carried out.
        return;  // read-only
    }
    hv_obj_range_t *o = (hv_obj_range_t *)self_in;
    if (attr == HV_QSTR_start) {
        dest[0] = hv_obj_new_int(o->start);
    } else if (attr == HV_QSTR_stop) {
        dest[0] = hv_obj_new_int(o->stop);
    } else if (attr == HV_QSTR_step) {
        dest[0] = hv_obj_new_int(o->step);
    }
}

struct enumerate_t {
    hv_obj_base_t base;
    hv_obj_t iter;
    hv_int_t cur;
};

hv_obj_t enumerate_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    static const hv_arg_t allowed_args[] = {
        {HV_QSTR_iterable, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_start, HV_ARG_INT, {.u_int = 0}},
    };
    hv_arg_val_t vals[2];
    hv_arg_parse_all_kw_array(n_args, n_kw, args, 2, allowed_args, vals);
    enumerate_t *o = hv_obj_malloc(enumerate_t, type);
    // No buffer is passed because this iterator is kept in the object and must outlive the call;
    // one on this stack frame would dangle.
    o->iter = hv_getiter(vals[0].u_obj, nullptr);
    o->cur = vals[1].u_int;
    return HV_OBJ_FROM_PTR(o);
}

hv_obj_t enumerate_iternext(hv_obj_t self_in) {
    enumerate_t *self = (enumerate_t *)self_in;
    hv_obj_t next = hv_iternext(self->iter);
    if (next == HV_OBJ_STOP_ITERATION) {
        return HV_OBJ_STOP_ITERATION;
    }
    // The counter moves only after an item has arrived, so the end of the input does not advance
    // it. With start 5 the pairs are (5, first), (6, second).
    hv_obj_t items[2] = {hv_obj_new_int(self->cur++), next};
    return hv_obj_new_tuple(2, items);
}

struct zip_t {
    hv_obj_base_t base;
    size_t n_iters;
    hv_obj_t iters[];
};

hv_obj_t zip_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_arg_check_num(n_args, n_kw, 0, HV_OBJ_FUN_ARGS_MAX, false);
    zip_t *o = hv_obj_malloc_var(zip_t, iters, hv_obj_t, n_args, type);
    o->n_iters = n_args;
    for (size_t i = 0; i < n_args; i++) {
        // Kept beyond this call, so no stack buffer is offered, as in enumerate_make_new.
        o->iters[i] = hv_getiter(args[i], nullptr);
    }
    return HV_OBJ_FROM_PTR(o);
}

hv_obj_t zip_iternext(hv_obj_t self_in) {
    zip_t *self = (zip_t *)self_in;
    // Without this test zip() would yield empty tuples forever, since no inner iterator could end
    // it.
    if (self->n_iters == 0) {
        return HV_OBJ_STOP_ITERATION;
    }
    hv_obj_tuple_t *tuple = (hv_obj_tuple_t *)hv_obj_new_tuple(self->n_iters, nullptr);
    for (size_t i = 0; i < self->n_iters; i++) {
        hv_obj_t next = hv_iternext(self->iters[i]);
        if (next == HV_OBJ_STOP_ITERATION) {
            // The shortest input ends the zip. Items already taken in this round from earlier
            // iterators are dropped: with inputs of 3 and 2 items, the third item of the first is
            // consumed and lost. The partly filled tuple has not been handed out, so it is freed
            // here.
            m_del(hv_obj_tuple_t, tuple, 1);
            return HV_OBJ_STOP_ITERATION;
        }
        tuple->items[i] = next;
    }
    return HV_OBJ_FROM_PTR(tuple);
}

}  // namespace

extern const hv_obj_type_t hv_type_enumerate;
extern const hv_obj_type_t hv_type_zip;
HV_DEFINE_CONST_OBJ_TYPE(hv_type_range, HV_QSTR_range, 0, make_new, range_make_new, print, range_print, unary_op,
    range_unary_op, subscr, range_subscr, iter, range_getiter, attr, range_attr);
HV_DEFINE_CONST_OBJ_TYPE(hv_type_enumerate, HV_QSTR_enumerate, TYPEFLAG_ITER_IS_NEXT, make_new, enumerate_make_new,
    iter, enumerate_iternext);
HV_DEFINE_CONST_OBJ_TYPE(hv_type_zip, HV_QSTR_zip, TYPEFLAG_ITER_IS_NEXT, make_new, zip_make_new, iter, zip_iternext);
