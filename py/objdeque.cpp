// collections.deque: a double-ended queue in a fixed ring of maxlen + 1 slots.
//
// Invariants: the ring is empty when i_get == i_put and holds (i_put - i_get) mod alloc items, so one slot
// always stays free; the ring is never reallocated. Slots outside the items are kept null so the collector
// does not hold on to removed objects. With flag bit 0 a full ring refuses new items (IndexError "full");
// without it the item at the far end is dropped.
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"

namespace {

typedef struct hv_obj_deque_t {
    hv_obj_base_t base;
    size_t alloc;
    size_t i_get;
    size_t i_put;
    hv_obj_t *items;
    uint32_t flags;
} hv_obj_deque_t;

enum : uint32_t { FLAG_CHECK_OVERFLOW = 1 };

// The deque record of a deque or of an instance of a class derived from deque.
hv_obj_deque_t *native_deque(hv_obj_t self_in);

size_t deque_len(const hv_obj_deque_t *self) { return (self->i_put + self->alloc - self->i_get) % self->alloc; }

hv_obj_t deque_append(hv_obj_t self_in, hv_obj_t arg) {
    hv_obj_deque_t *self = native_deque(self_in);
    size_t new_i_put = self->i_put + 1;
    if (new_i_put == self->alloc) {
        new_i_put = 0;
    }
    if ((self->flags & FLAG_CHECK_OVERFLOW) && new_i_put == self->i_get) {
        hv_raise_IndexError(HV_ERROR_TEXT("full"));
    }
    self->items[self->i_put] = arg;
    self->i_put = new_i_put;
    if (self->i_get == new_i_put) {
        // Full: drop the oldest item.
        self->items[self->i_get] = HV_OBJ_NULL;
        if (++self->i_get == self->alloc) {
            self->i_get = 0;
        }
    }
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(deque_append_obj, deque_append);

hv_obj_t deque_appendleft(hv_obj_t self_in, hv_obj_t arg) {
    hv_obj_deque_t *self = native_deque(self_in);
    size_t new_i_get = self->i_get == 0 ? self->alloc - 1 : self->i_get - 1;
    if ((self->flags & FLAG_CHECK_OVERFLOW) && new_i_get == self->i_put) {
        hv_raise_IndexError(HV_ERROR_TEXT("full"));
    }
    self->i_get = new_i_get;
    if (new_i_get == self->i_put) {
        // Full: drop the newest item.
        self->i_put = self->i_put == 0 ? self->alloc - 1 : self->i_put - 1;
        self->items[self->i_put] = HV_OBJ_NULL;
    }
    self->items[new_i_get] = arg;
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(deque_appendleft_obj, deque_appendleft);

hv_obj_t deque_extend(hv_obj_t self_in, hv_obj_t iterable) {
    hv_obj_iter_buf_t iter_buf;
    hv_obj_t it = hv_getiter(iterable, &iter_buf);
    hv_obj_t item;
    while ((item = hv_iternext(it)) != HV_OBJ_STOP_ITERATION) {
        deque_append(self_in, item);
    }
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(deque_extend_obj, deque_extend);

hv_obj_t deque_pop(hv_obj_t self_in) {
    hv_obj_deque_t *self = native_deque(self_in);
    if (self->i_get == self->i_put) {
        hv_raise_IndexError(HV_ERROR_TEXT("empty"));
    }
    self->i_put = self->i_put == 0 ? self->alloc - 1 : self->i_put - 1;
    hv_obj_t ret = self->items[self->i_put];
    self->items[self->i_put] = HV_OBJ_NULL;
    return ret;
}
HV_DEFINE_CONST_FUN_OBJ_1(deque_pop_obj, deque_pop);

hv_obj_t deque_popleft(hv_obj_t self_in) {
    hv_obj_deque_t *self = native_deque(self_in);
    if (self->i_get == self->i_put) {
        hv_raise_IndexError(HV_ERROR_TEXT("empty"));
    }
    hv_obj_t ret = self->items[self->i_get];
    self->items[self->i_get] = HV_OBJ_NULL;
    if (++self->i_get == self->alloc) {
        self->i_get = 0;
    }
    return ret;
}
HV_DEFINE_CONST_FUN_OBJ_1(deque_popleft_obj, deque_popleft);

hv_obj_t deque_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_arg_check_num(n_args, n_kw, 2, 3, false);
    hv_int_t maxlen = hv_obj_get_int(args[1]);
    if (maxlen < 0) {
        hv_raise_ValueError(nullptr);
    }
    hv_obj_deque_t *o = hv_obj_malloc(hv_obj_deque_t, type);
    o->alloc = (size_t)maxlen + 1;
    o->i_get = o->i_put = 0;
    o->items = m_new0(hv_obj_t, o->alloc);
    o->flags = n_args > 2 ? (uint32_t)hv_obj_get_int(args[2]) : 0;
    deque_extend(HV_OBJ_FROM_PTR(o), args[0]);
    return HV_OBJ_FROM_PTR(o);
}

hv_obj_t deque_unary_op(hv_unary_op_t op, hv_obj_t self_in) {
    hv_obj_deque_t *self = native_deque(self_in);
    switch (op) {
        case HV_UNARY_OP_BOOL:
            return hv_obj_new_bool(self->i_get != self->i_put);
        case HV_UNARY_OP_LEN:
            return hv_obj_new_small_int((hv_int_t)deque_len(self));
        default:
            return HV_OBJ_NULL;
    }
}

hv_obj_t deque_subscr(hv_obj_t self_in, hv_obj_t index, hv_obj_t value) {
    if (value == HV_OBJ_NULL) {
        return HV_OBJ_NULL;  // deleting items is unsupported
    }
    hv_obj_deque_t *self = native_deque(self_in);
    size_t i = hv_get_index(hv_obj_get_type(self_in), deque_len(self), index, false);
    size_t slot = (self->i_get + i) % self->alloc;
    if (value == HV_OBJ_SENTINEL) {
        return self->items[slot];
    }
    self->items[slot] = value;
    return hv_const_none;
}

// The iterator: a polymorphic iterator record that walks from i_get up to the i_put it finds at each step.
typedef struct deque_it_t {
    hv_obj_base_t base;
    hv_iternext_fun_t iternext;
    hv_obj_deque_t *deque;
    size_t cur;
} deque_it_t;

hv_obj_t deque_it_iternext(hv_obj_t self_in) {
    deque_it_t *self = (deque_it_t *)self_in;
    if (self->cur == self->deque->i_put) {
        return HV_OBJ_STOP_ITERATION;
    }
    hv_obj_t item = self->deque->items[self->cur];
    if (++self->cur == self->deque->alloc) {
        self->cur = 0;
    }
    return item;
}

hv_obj_t deque_getiter(hv_obj_t o_in, hv_obj_iter_buf_t *iter_buf) {
    static_assert(sizeof(deque_it_t) <= sizeof(hv_obj_iter_buf_t), "fits the iterator buffer");
    deque_it_t *it = (deque_it_t *)iter_buf;
    it->base.type = &hv_type_polymorph_iter;
    it->iternext = deque_it_iternext;
    it->deque = native_deque(o_in);
    it->cur = it->deque->i_get;
    return HV_OBJ_FROM_PTR(it);
}

const hv_rom_map_elem_t deque_locals_dict_table[] = {
    {HV_ROM_QSTR(HV_QSTR_append), HV_ROM_PTR(&deque_append_obj)},
    {HV_ROM_QSTR(HV_QSTR_appendleft), HV_ROM_PTR(&deque_appendleft_obj)},
    {HV_ROM_QSTR(HV_QSTR_extend), HV_ROM_PTR(&deque_extend_obj)},
    {HV_ROM_QSTR(HV_QSTR_pop), HV_ROM_PTR(&deque_pop_obj)},
    {HV_ROM_QSTR(HV_QSTR_popleft), HV_ROM_PTR(&deque_popleft_obj)},
};
HV_DEFINE_CONST_DICT(deque_locals_dict, deque_locals_dict_table);

}  // namespace

extern const hv_obj_type_t hv_type_deque;
HV_DEFINE_CONST_OBJ_TYPE(hv_type_deque, HV_QSTR_deque, 0, make_new, deque_make_new, unary_op, deque_unary_op, subscr,
    deque_subscr, iter, deque_getiter, locals_dict, &deque_locals_dict);

namespace {
hv_obj_deque_t *native_deque(hv_obj_t self_in) {
    hv_obj_t native = hv_obj_cast_to_native_base(self_in, HV_OBJ_FROM_PTR(&hv_type_deque));
    if (native == HV_OBJ_NULL) {
        return (hv_obj_deque_t *)self_in;
    }
    hv_obj_assert_native_inited(native);
    return (hv_obj_deque_t *)native;
}
}  // namespace
