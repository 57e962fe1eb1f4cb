// Tuples: construction, printing, comparison, concatenation, subscription and iteration.
#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objtuple.h"

#include <string.h>

#include "py/objfun.h"
#include "py/objlist.h"
#include "py/objslice.h"
#include "py/runtime.h"

namespace {

// Compares two item arrays lexicographically with `op` (one of <, <=, >, >=, ==).
bool array_cmp(hv_binary_op_t op, const hv_obj_t *a, size_t na, const hv_obj_t *b, size_t nb) {
    if (op == HV_BINARY_OP_EQUAL && na != nb) {
        return false;
    }
    size_t n = na < nb ? na : nb;
    for (size_t i = 0; i < n; i++) {
        if (!hv_obj_equal(a[i], b[i])) {
            if (op == HV_BINARY_OP_EQUAL) {
                return false;
            }
            return hv_obj_is_true(hv_binary_op(op, a[i], b[i]));
        }
    }
    switch (op) {
        case HV_BINARY_OP_EQUAL:
            return true;
        case HV_BINARY_OP_LESS:
            return na < nb;
        case HV_BINARY_OP_LESS_EQUAL:
            return na <= nb;
        case HV_BINARY_OP_MORE:
            return na > nb;
        default:
            return na >= nb;
    }
}

hv_obj_t tuple_it_iternext(hv_obj_t self_in);

struct tuple_it_t {
    hv_obj_base_t base;
    hv_iternext_fun_t iternext;
    hv_obj_tuple_t *tuple;
    size_t cur;
};

hv_obj_t tuple_it_iternext(hv_obj_t self_in) {
    tuple_it_t *self = (tuple_it_t *)self_in;
    if (self->cur < self->tuple->len) {
        return self->tuple->items[self->cur++];
    }
    return HV_OBJ_STOP_ITERATION;
}

hv_obj_t tuple_count(hv_obj_t self_in, hv_obj_t value) {
    size_t len;
    hv_obj_t *items;
    hv_obj_get_array(self_in, &len, &items);
    hv_int_t n = 0;
    for (size_t i = 0; i < len; i++) {
        n += hv_obj_equal(items[i], value);
    }
    return hv_obj_new_small_int(n);
}
HV_DEFINE_CONST_FUN_OBJ_2(tuple_count_obj, tuple_count);

hv_obj_t tuple_index(hv_obj_t self_in, hv_obj_t value) {
    size_t len;
    hv_obj_t *items;
    hv_obj_get_array(self_in, &len, &items);
    for (size_t i = 0; i < len; i++) {
        if (hv_obj_equal(items[i], value)) {
            return hv_obj_new_small_int((hv_int_t)i);
        }
    }
    hv_raise_ValueError(HV_ERROR_TEXT("object not in sequence"));
}
HV_DEFINE_CONST_FUN_OBJ_2(tuple_index_obj, tuple_index);

const hv_rom_map_elem_t tuple_locals_dict_table[] = {
    {HV_ROM_QSTR(HV_QSTR_count), HV_ROM_PTR(&tuple_count_obj)},
    {HV_ROM_QSTR(HV_QSTR_index), HV_ROM_PTR(&tuple_index_obj)},
};
HV_DEFINE_CONST_DICT(tuple_locals_dict, tuple_locals_dict_table);

}  // namespace

bool hv_obj_array_cmp(hv_binary_op_t op, const hv_obj_t *a, size_t na, const hv_obj_t *b, size_t nb) {
    return array_cmp(op, a, na, b, nb);
}

void hv_obj_tuple_print(const hv_print_t *print, hv_obj_t o_in, hv_print_kind_t kind) {
    hv_obj_tuple_t *o = (hv_obj_tuple_t *)o_in;
    if (kind != PRINT_JSON) {
        kind = PRINT_REPR;
    }
    hv_print_str(print, kind == PRINT_JSON ? "[" : "(");
    for (size_t i = 0; i < o->len; i++) {
        if (i > 0) {
            hv_print_str(print, ", ");
        }
        hv_obj_print_helper(print, o->items[i], kind);
    }
    if (kind != PRINT_JSON && o->len == 1) {
        hv_print_str(print, ",");
    }
    hv_print_str(print, kind == PRINT_JSON ? "]" : ")");
}

hv_obj_t hv_obj_tuple_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    (void)type;
    hv_arg_check_num(n_args, n_kw, 0, 1, false);
    if (n_args == 0) {
        return hv_const_empty_tuple;
    }
    if (hv_obj_is_type(args[0], &hv_type_tuple)) {
        return args[0];
    }
    hv_obj_t list = hv_obj_new_list(0, nullptr);
    hv_obj_t iterable = hv_getiter(args[0], nullptr);
    hv_obj_t item;
    while ((item = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
        hv_obj_list_append(list, item);
    }
    size_t len;
    hv_obj_t *items;
    hv_obj_list_get(list, &len, &items);
    return hv_obj_new_tuple(len, items);
}

hv_obj_t hv_obj_tuple_unary_op(hv_unary_op_t op, hv_obj_t self_in) {
    hv_obj_tuple_t *self = (hv_obj_tuple_t *)self_in;
    switch (op) {
        case HV_UNARY_OP_BOOL:
            return hv_obj_new_bool(self->len != 0);
        case HV_UNARY_OP_LEN:
            return hv_obj_new_small_int((hv_int_t)self->len);
        case HV_UNARY_OP_HASH: {
            hv_int_t hash = (hv_int_t)self->len;
            for (size_t i = 0; i < self->len; i++) {
                hash += hv_obj_small_int_value(hv_unary_op(HV_UNARY_OP_HASH, self->items[i]));
            }
            return hv_obj_new_small_int(hash & 0x3fffffff);
        }
        default:
            return HV_OBJ_NULL;
    }
}

hv_obj_t hv_obj_tuple_binary_op(hv_binary_op_t op, hv_obj_t lhs, hv_obj_t rhs) {
    hv_obj_tuple_t *o = (hv_obj_tuple_t *)lhs;
    switch (op) {
        case HV_BINARY_OP_ADD:
        case HV_BINARY_OP_INPLACE_ADD: {
            if (!hv_obj_is_type(rhs, &hv_type_tuple)) {
                return HV_OBJ_NULL;
            }
            hv_obj_tuple_t *p = (hv_obj_tuple_t *)rhs;
            hv_obj_tuple_t *s = (hv_obj_tuple_t *)hv_obj_new_tuple(o->len + p->len, nullptr);
            memcpy(s->items, o->items, o->len * sizeof(hv_obj_t));
            memcpy(s->items + o->len, p->items, p->len * sizeof(hv_obj_t));
            return HV_OBJ_FROM_PTR(s);
        }
        case HV_BINARY_OP_MULTIPLY:
        case HV_BINARY_OP_INPLACE_MULTIPLY:
        case HV_BINARY_OP_REVERSE_MULTIPLY: {
            hv_int_t n;
            if (!hv_obj_get_int_maybe(rhs, &n)) {
                return HV_OBJ_NULL;
            }
            if (n <= 0) {
                return hv_const_empty_tuple;
            }
            hv_obj_tuple_t *s = (hv_obj_tuple_t *)hv_obj_new_tuple(m_array_size(o->len, (size_t)n), nullptr);
            for (hv_int_t i = 0; i < n; i++) {
                memcpy(s->items + i * o->len, o->items, o->len * sizeof(hv_obj_t));
            }
            return HV_OBJ_FROM_PTR(s);
        }
        case HV_BINARY_OP_EQUAL:
        case HV_BINARY_OP_LESS:
        case HV_BINARY_OP_LESS_EQUAL:
        case HV_BINARY_OP_MORE:
        case HV_BINARY_OP_MORE_EQUAL: {
            if (!hv_obj_is_type(rhs, &hv_type_tuple)) {
                return op == HV_BINARY_OP_EQUAL ? hv_const_false : HV_OBJ_NULL;
            }
            hv_obj_tuple_t *p = (hv_obj_tuple_t *)rhs;
            return hv_obj_new_bool(array_cmp(op, o->items, o->len, p->items, p->len));
        }
        default:
            return HV_OBJ_NULL;
    }
}

hv_obj_t hv_obj_tuple_subscr(hv_obj_t self_in, hv_obj_t index, hv_obj_t value) {
    if (value != HV_OBJ_SENTINEL) {
        return HV_OBJ_NULL;
    }
    hv_obj_tuple_t *self = (hv_obj_tuple_t *)self_in;
    if (hv_obj_is_type(index, &hv_type_slice)) {
        hv_bound_slice_t s;
        hv_obj_slice_indices(index, (hv_int_t)self->len, &s);
        hv_obj_t list = hv_obj_new_list(0, nullptr);
        for (hv_int_t i = s.start; s.step > 0 ? i < s.stop : i > s.stop; i += s.step) {
            hv_obj_list_append(list, self->items[i]);
        }
        size_t len;
        hv_obj_t *items;
        hv_obj_list_get(list, &len, &items);
        return hv_obj_new_tuple(len, items);
    }
    size_t i = hv_get_index(self->base.type, self->len, index, false);
    return self->items[i];
}

hv_obj_t hv_obj_tuple_getiter(hv_obj_t o_in, hv_obj_iter_buf_t *iter_buf) {
    static_assert(sizeof(tuple_it_t) <= sizeof(hv_obj_iter_buf_t), "fits the iterator buffer");
    tuple_it_t *o = (tuple_it_t *)iter_buf;
    o->base.type = &hv_type_polymorph_iter;
    o->iternext = tuple_it_iternext;
    o->tuple = (hv_obj_tuple_t *)o_in;
    o->cur = 0;
    return HV_OBJ_FROM_PTR(o);
}

HV_DEFINE_CONST_OBJ_TYPE(hv_type_tuple, HV_QSTR_tuple, TYPEFLAG_JSON, make_new, hv_obj_tuple_make_new, print,
    hv_obj_tuple_print, unary_op, hv_obj_tuple_unary_op, binary_op, hv_obj_tuple_binary_op, subscr,
    hv_obj_tuple_subscr, iter, hv_obj_tuple_getiter, locals_dict, &tuple_locals_dict);

const hv_obj_tuple_t hv_const_empty_tuple_obj = {{&hv_type_tuple}, 0};

hv_obj_t hv_obj_new_tuple(size_t n, const hv_obj_t *items) {
    if (n == 0) {
        return hv_const_empty_tuple;
    }
    hv_obj_tuple_t *o = hv_obj_malloc_var(hv_obj_tuple_t, items, hv_obj_t, n, &hv_type_tuple);
    o->len = n;
    for (size_t i = 0; i < n; i++) {
        o->items[i] = items != nullptr ? items[i] : hv_const_none;
    }
    return HV_OBJ_FROM_PTR(o);
}

void hv_obj_tuple_get(hv_obj_t self_in, size_t *len, hv_obj_t **items) {
    hv_obj_tuple_t *self = (hv_obj_tuple_t *)self_in;
    *len = self->len;
    *items = &self->items[0];
}

// The polymorphic iterator type (its records carry their own next function).
namespace {
hv_obj_t polymorph_it_iternext(hv_obj_t self_in) {
    return ((hv_obj_polymorph_iter_t *)self_in)->iternext(self_in);
}
}  // namespace
HV_DEFINE_CONST_OBJ_TYPE(hv_type_polymorph_iter, HV_QSTR_iterator, TYPEFLAG_ITER_IS_NEXT, iter,
    polymorph_it_iternext);
