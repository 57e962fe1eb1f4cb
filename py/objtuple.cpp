// Tuples: construction, printing, comparison, concatenation, subscription and iteration.
#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objtuple.h"

#include <string.h>

#include "py/objfun.h"
#include "py/objlist.h"
#include "py/objslice.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/sequence.h"
#include "py/stackctrl.h"

namespace {

// The tuple record of a tuple or of an instance of a tuple subclass; null for anything else.
hv_obj_tuple_t *native_tuple_maybe(hv_obj_t o) {
    // The cast yields HV_OBJ_NULL for an unrelated object, which callers see as a null pointer.
    // The check that follows makes sure the native part of an instance is initialised before its
    // items are read.
    hv_obj_t native = hv_obj_cast_to_native_base(o, HV_OBJ_FROM_PTR(&hv_type_tuple));
    if (native != HV_OBJ_NULL) {
        hv_obj_assert_native_inited(native);
    }
    return (hv_obj_tuple_t *)native;
}

// For the operand already known to have the tuple layout, usually self. The fallback cast checks
// nothing, so an operand of unknown type must go through native_tuple_maybe instead.
hv_obj_tuple_t *native_tuple(hv_obj_t o) {
    hv_obj_tuple_t *t = native_tuple_maybe(o);
    return t != nullptr ? t : (hv_obj_tuple_t *)o;  // a type sharing the tuple iterator and record
}

hv_obj_t tuple_it_iternext(hv_obj_t self_in);

// Must begin with the same fields as hv_obj_polymorph_iter_t, `base` and then `iternext`, because
// polymorph_it_iternext reads the function through that type.
struct tuple_it_t {
    hv_obj_base_t base;
    hv_iternext_fun_t iternext;
    hv_obj_tuple_t *tuple;
    size_t cur;
};

hv_obj_t tuple_it_iternext(hv_obj_t self_in) {
    tuple_it_t *self = (tuple_it_t *)self_in;
    // `cur` stops at the length, so an exhausted iterator keeps answering HV_OBJ_STOP_ITERATION
    // when called again.
    if (self->cur < self->tuple->len) {
        return self->tuple->items[self->cur++];
    }
    return HV_OBJ_STOP_ITERATION;
}

hv_obj_t tuple_count(hv_obj_t self_in, hv_obj_t value) {
    hv_obj_tuple_t *self = native_tuple(self_in);
    return hv_seq_count_obj(self->items, self->len, value);
}
HV_DEFINE_CONST_FUN_OBJ_2(tuple_count_obj, tuple_count);

// args[0] is the tuple itself, followed by the value and the optional start and stop; the whole
// array is passed on, so the helper sees the same numbering.
hv_obj_t tuple_index(size_t n_args, const hv_obj_t *args) {
    hv_obj_tuple_t *self = native_tuple(args[0]);
    return hv_seq_index_obj(self->items, self->len, n_args, args);
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(tuple_index_obj, 2, 4, tuple_index);

const hv_rom_map_elem_t tuple_locals_dict_table[] = {
    {HV_ROM_QSTR(HV_QSTR_count), HV_ROM_PTR(&tuple_count_obj)},
    {HV_ROM_QSTR(HV_QSTR_index), HV_ROM_PTR(&tuple_index_obj)},
};
HV_DEFINE_CONST_DICT(tuple_locals_dict, tuple_locals_dict_table);

}  // namespace

void hv_obj_tuple_print(const hv_print_t *print, hv_obj_t o_in, hv_print_kind_t kind) {
    hv_obj_tuple_t *o = native_tuple(o_in);
    // Outside JSON, items are printed in repr form even when the tuple itself is printed as str,
    // so a string item keeps its quotes.
    if (kind != PRINT_JSON) {
        kind = PRINT_REPR;
    }
    const char *sep = hv_seq_item_separator(print, kind);
    hv_print_str(print, kind == PRINT_JSON ? "[" : "(");
    for (size_t i = 0; i < o->len; i++) {
        if (i > 0) {
            hv_print_str(print, sep);
        }
        hv_obj_print_helper(print, o->items[i], kind);
    }
    // A tuple of one prints as (1,) because (1) would read back as a plain number. JSON gets no
    // such comma, as [1,] is not valid there.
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
    // Tuples are immutable, so sharing the existing object is as good as a copy.
    if (hv_obj_is_type(args[0], &hv_type_tuple)) {
        return args[0];
    }
    // Collect into a temporary array (4 slots, doubling), then copy into a tuple of exact size.
    size_t alloc = 4, len = 0;
    hv_obj_t *items = m_new(hv_obj_t, alloc);
    hv_obj_iter_buf_t buf;
    hv_obj_t iterable = hv_getiter(args[0], &buf);
    hv_obj_t item;
    while ((item = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
        // The fifth item grows the array from 4 to 8 slots and the ninth from 8 to 16. `alloc` is
        // kept exact because m_renew and m_del are given the old size.
        if (len >= alloc) {
            items = m_renew(hv_obj_t, items, alloc, alloc * 2);
            alloc *= 2;
        }
        items[len++] = item;
    }
    // Copies the `len` items collected, so the temporary array can be released right after; an
    // empty iterable ends up as the shared empty tuple.
    hv_obj_t tuple = hv_obj_new_tuple(len, items);
    m_del(hv_obj_t, items, alloc);
    return tuple;
}

hv_obj_t hv_obj_tuple_unary_op(hv_unary_op_t op, hv_obj_t self_in) {
    hv_obj_tuple_t *self = native_tuple(self_in);
    switch (op) {
        case HV_UNARY_OP_BOOL:
            return hv_obj_new_bool(self->len != 0);
        case HV_UNARY_OP_LEN:
            return hv_obj_new_small_int((hv_int_t)self->len);
        case HV_UNARY_OP_HASH: {
            hv_cstack_check();  // items may be tuples nested to any depth
            // A plain sum over the items from a fixed seed, wrapped to a small integer.
            hv_uint_t hash = (hv_uint_t)(uintptr_t)&hv_const_empty_tuple_obj;
            // Addition ignores order, so (1, 2) and (2, 1) have the same hash and are told apart
            // by comparison. Equal tuples still hash alike as long as their items do.
            for (size_t i = 0; i < self->len; i++) {
                hash += (hv_uint_t)hv_obj_small_int_value(hv_unary_op(HV_UNARY_OP_HASH, self->items[i]));
            }
            return hv_obj_new_small_int((hv_int_t)hash);
        }
        default:
            return HV_OBJ_NULL;
    }
}

// HV_OBJ_NULL means the operation is not supported for these operands. The in-place forms build a
// new tuple like the plain ones, since a tuple cannot change.
hv_obj_t hv_obj_tuple_binary_op(hv_binary_op_t op, hv_obj_t lhs, hv_obj_t rhs) {
    hv_obj_tuple_t *o = native_tuple(lhs);
    switch (op) {
        case HV_BINARY_OP_ADD:
        case HV_BINARY_OP_INPLACE_ADD: {
            hv_obj_tuple_t *p = native_tuple_maybe(rhs);
            if (p == nullptr) {
                return HV_OBJ_NULL;
            }
            // Allocated with None in each slot and then filled by the two copies. When both
            // operands are empty this is the shared empty tuple, and the copies write zero bytes
            // into it.
            hv_obj_tuple_t *s = (hv_obj_tuple_t *)hv_obj_new_tuple(o->len + p->len, nullptr);
            memcpy(s->items, o->items, o->len * sizeof(hv_obj_t));
            memcpy(s->items + o->len, p->items, p->len * sizeof(hv_obj_t));
            return HV_OBJ_FROM_PTR(s);
        }
        case HV_BINARY_OP_MULTIPLY:
        case HV_BINARY_OP_INPLACE_MULTIPLY:
        // The tuple is expected in `lhs` for the reversed form as well, and the count in `rhs`.
        case HV_BINARY_OP_REVERSE_MULTIPLY: {
            hv_int_t n;
            if (!hv_obj_get_int_maybe(rhs, &n)) {
                return HV_OBJ_NULL;
            }
            // Filters out negative counts before the casts to size_t below, where -1 would become
            // a huge number. Past this point (1, 2) * 3 gives a tuple of 6 items.
            if (n <= 0 || o->len == 0) {
                return hv_const_empty_tuple;
            }
            hv_obj_tuple_t *s =
                (hv_obj_tuple_t *)hv_obj_new_tuple(hv_seq_repeat_len(o->len, sizeof(hv_obj_t), (size_t)n), nullptr);
            hv_seq_multiply(o->items, sizeof(hv_obj_t), o->len, (size_t)n, s->items);
            return HV_OBJ_FROM_PTR(s);
        }
        case HV_BINARY_OP_EQUAL:
        case HV_BINARY_OP_LESS:
        case HV_BINARY_OP_LESS_EQUAL:
        case HV_BINARY_OP_MORE:
        case HV_BINARY_OP_MORE_EQUAL: {
            hv_obj_tuple_t *p = native_tuple_maybe(rhs);
            if (p == nullptr) {
                const hv_obj_type_t *rt = hv_obj_get_type(rhs);
                // A type that uses hv_obj_tuple_getiter is taken to have the tuple record layout,
                // so its object can be cast directly. For other types equality is simply false,
                // while an ordering is reported as unsupported.
                if (!HV_OBJ_TYPE_HAS_SLOT(rt, iter) || HV_OBJ_TYPE_GET_SLOT(rt, iter) != hv_obj_tuple_getiter) {
                    return op == HV_BINARY_OP_EQUAL ? hv_const_false : HV_OBJ_NULL;
                }
                p = (hv_obj_tuple_t *)rhs;
            }
            return hv_obj_new_bool(hv_seq_cmp_objs(op, o->items, o->len, p->items, p->len));
        }
        default:
            return HV_OBJ_NULL;
    }
}

hv_obj_t hv_obj_tuple_subscr(hv_obj_t self_in, hv_obj_t index, hv_obj_t value) {
    // HV_OBJ_SENTINEL marks a read; another value asks for a store or a deletion, which an
    // immutable tuple refuses.
    if (value != HV_OBJ_SENTINEL) {
        return HV_OBJ_NULL;
    }
    hv_obj_tuple_t *self = native_tuple(self_in);
    if (hv_obj_is_type(index, &hv_type_slice)) {
        hv_bound_slice_t s;
        if (!hv_seq_get_fast_slice_indexes(self->len, index, &s)) {
            hv_raise_NotImplementedError(HV_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
        }
        // Copies the selected items: (1, 2, 3, 4)[1:3] has start 1 and stop 3, so 2 items are
        // taken from items + 1. An empty range gives the shared empty tuple.
        return hv_obj_new_tuple((size_t)(s.stop - s.start), self->items + s.start);
    }
    // The result indexes the array with no further check, so hv_get_index has to deal with
    // negative and out-of-range indexes.
    size_t i = hv_get_index(&hv_type_tuple, self->len, index, false);
    return self->items[i];
}

// The iterator is built in the caller's buffer without a heap allocation, so it is usable only as
// long as that buffer. The address of this function also serves hv_obj_tuple_binary_op as the mark
// of types sharing the tuple record.
hv_obj_t hv_obj_tuple_getiter(hv_obj_t o_in, hv_obj_iter_buf_t *iter_buf) {
    static_assert(sizeof(tuple_it_t) <= sizeof(hv_obj_iter_buf_t), "fits the iterator buffer");
    tuple_it_t *o = (tuple_it_t *)iter_buf;
    o->base.type = &hv_type_polymorph_iter;
    o->iternext = tuple_it_iternext;
    // Resolved once here, so each step reads the record directly even for an instance of a
    // subclass.
    o->tuple = native_tuple(o_in);
    o->cur = 0;
    return HV_OBJ_FROM_PTR(o);
}

HV_DEFINE_CONST_OBJ_TYPE(hv_type_tuple, HV_QSTR_tuple, TYPEFLAG_JSON, make_new, hv_obj_tuple_make_new, print,
    hv_obj_tuple_print, unary_op, hv_obj_tuple_unary_op, binary_op, hv_obj_tuple_binary_op, subscr, hv_obj_tuple_subscr,
    iter, hv_obj_tuple_getiter, locals_dict, &tuple_locals_dict);

// One static object stands for the empty tuples made in this file. Nothing may write to it or free
// it, and its address seeds the tuple hash.
const hv_obj_tuple_t hv_const_empty_tuple_obj = {{&hv_type_tuple}, 0};

// With null `items` the slots are set to None, so the tuple is valid before the caller fills it.
// For n of 0 the caller gets the shared object and must not store into it.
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

// Hands out a pointer into the tuple, not a copy, so it must not be used after the tuple is freed.
void hv_obj_tuple_get(hv_obj_t self_in, size_t *len, hv_obj_t **items) {
    hv_obj_tuple_t *self = native_tuple(self_in);
    *len = self->len;
    *items = &self->items[0];
}

// Casts without native_tuple, so it must be given a real tuple record and not an instance of a
// subclass. The shared empty tuple is static and is left alone.
void hv_obj_tuple_del(hv_obj_t self_in) {
    hv_obj_tuple_t *self = (hv_obj_tuple_t *)self_in;
    if (self != &hv_const_empty_tuple_obj) {
        m_free(self);
    }
}

// The polymorphic iterator type (its records carry their own next function).
namespace {
// Iterators of different kinds can share this one type, because the step function is taken from
// the record and called with that same record.
hv_obj_t polymorph_it_iternext(hv_obj_t self_in) { return ((hv_obj_polymorph_iter_t *)self_in)->iternext(self_in); }
}  // namespace
HV_DEFINE_CONST_OBJ_TYPE(hv_type_polymorph_iter, HV_QSTR_iterator, TYPEFLAG_ITER_IS_NEXT, iter, polymorph_it_iternext);
