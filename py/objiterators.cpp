// The iterator types map, filter and reversed.
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/runtime.h"

namespace {

// Produces values on demand: each constructor stores its function and its sources, and the
// matching iternext function works out one value per call until it answers HV_OBJ_STOP_ITERATION.
// No value is computed ahead, so a source moves on only when a result is asked for. The type
// definitions at the end put the iternext function itself into the iter slot, which goes with
// TYPEFLAG_ITER_IS_NEXT.
struct map_t {
    hv_obj_base_t base;
    size_t n_iters;
    hv_obj_t fun;
    hv_obj_t iters[];
};

hv_obj_t map_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_arg_check_num(n_args, n_kw, 2, HV_OBJ_FUN_ARGS_MAX, false);
    map_t *o = hv_obj_malloc_var(map_t, iters, hv_obj_t, n_args - 1, type);
    o->n_iters = n_args - 1;
    o->fun = args[0];
    for (size_t i = 0; i < n_args - 1; i++) {
        // No iterator buffer is passed, because these iterators have to outlive this call.
        o->iters[i] = hv_getiter(args[i + 1], nullptr);
    }
    return HV_OBJ_FROM_PTR(o);
}

// Takes one item from each iterator, left to right, before calling fun. The shortest input ends
// the map: with [1, 2] and [3], the second call takes 2 from the first, finds the second exhausted
// and drops the 2.
hv_obj_t map_iternext(hv_obj_t self_in) {
    map_t *self = (map_t *)self_in;
    hv_obj_t *items = m_new(hv_obj_t, self->n_iters);
    for (size_t i = 0; i < self->n_iters; i++) {
        hv_obj_t next = hv_iternext(self->iters[i]);
        if (next == HV_OBJ_STOP_ITERATION) {
            m_del(hv_obj_t, items, self->n_iters);
            return HV_OBJ_STOP_ITERATION;
        }
        items[i] = next;
    }
    hv_obj_t ret = hv_call_function_n_kw(self->fun, self->n_iters, 0, items);
    m_del(hv_obj_t, items, self->n_iters);
    return ret;
}

struct filter_t {
    hv_obj_base_t base;
    hv_obj_t fun;
    hv_obj_t iter;
};

hv_obj_t filter_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_arg_check_num(n_args, n_kw, 2, 2, false);
    filter_t *o = hv_obj_malloc(filter_t, type);
    o->fun = args[0];
    o->iter = hv_getiter(args[1], nullptr);
    return HV_OBJ_FROM_PTR(o);
}

hv_obj_t filter_iternext(hv_obj_t self_in) {
    filter_t *self = (filter_t *)self_in;
    hv_obj_t next;
    while ((next = hv_iternext(self->iter)) != HV_OBJ_STOP_ITERATION) {
        // With None as the function the item is its own test; either way the item is returned, not
        // the test result.
        hv_obj_t val = self->fun == hv_const_none ? next : hv_call_function_1(self->fun, next);
        if (hv_obj_is_true(val)) {
            return next;
        }
    }
    return HV_OBJ_STOP_ITERATION;
}

struct reversed_t {
    hv_obj_base_t base;
    hv_obj_t seq;
    hv_uint_t cur_index;  // items still to give
};

hv_obj_t reversed_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_arg_check_num(n_args, n_kw, 1, 1, false);
    hv_obj_t dest[2];
    hv_load_method_maybe(args[0], HV_QSTR___reversed__, dest);
    // An object with its own __reversed__ decides the result, which need not be a reversed_t.
    if (dest[0] != HV_OBJ_NULL) {
        return hv_call_method_n_kw(0, 0, dest);
    }
    reversed_t *o = hv_obj_malloc(reversed_t, type);
    o->seq = args[0];
    // The length is read once, here: a sequence of 3 gives indexes 2, 1, 0 even if it grows
    // meanwhile.
    o->cur_index = (hv_uint_t)hv_obj_get_int(hv_obj_len(args[0]));
    return HV_OBJ_FROM_PTR(o);
}

hv_obj_t reversed_iternext(hv_obj_t self_in) {
    reversed_t *self = (reversed_t *)self_in;
    if (self->cur_index == 0) {
        return HV_OBJ_STOP_ITERATION;
    }
    self->cur_index -= 1;
    return hv_obj_subscr(self->seq, hv_obj_new_int((hv_int_t)self->cur_index), HV_OBJ_SENTINEL);
}

}  // namespace

extern const hv_obj_type_t hv_type_map;
extern const hv_obj_type_t hv_type_filter;
extern const hv_obj_type_t hv_type_reversed;
HV_DEFINE_CONST_OBJ_TYPE(hv_type_map, HV_QSTR_map, TYPEFLAG_ITER_IS_NEXT, make_new, map_make_new, iter, map_iternext);
HV_DEFINE_CONST_OBJ_TYPE(
    hv_type_filter, HV_QSTR_filter, TYPEFLAG_ITER_IS_NEXT, make_new, filter_make_new, iter, filter_iternext);
HV_DEFINE_CONST_OBJ_TYPE(
    hv_type_reversed, HV_QSTR_reversed, TYPEFLAG_ITER_IS_NEXT, make_new, reversed_make_new, iter, reversed_iternext);
