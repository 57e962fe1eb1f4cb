// Lists: construction, printing, comparison, subscription (with slices), iteration and the common methods.
#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objlist.h"

#include <string.h>

#include "py/objfun.h"
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/runtime.h"

bool hv_obj_array_cmp(hv_binary_op_t op, const hv_obj_t *a, size_t na, const hv_obj_t *b, size_t nb);

namespace {

constexpr size_t LIST_MIN_ALLOC = 4;

hv_obj_list_t *list_new(size_t n) {
    hv_obj_list_t *o = hv_obj_malloc(hv_obj_list_t, &hv_type_list);
    o->alloc = n < LIST_MIN_ALLOC ? LIST_MIN_ALLOC : n;
    o->len = n;
    o->items = m_new(hv_obj_t, o->alloc);
    return o;
}

void list_grow(hv_obj_list_t *self, size_t need) {
    if (need <= self->alloc) {
        return;
    }
    size_t new_alloc = self->alloc * 2 > need ? self->alloc * 2 : need;
    self->items = m_renew(hv_obj_t, self->items, self->alloc, new_alloc);
    memset(self->items + self->alloc, 0, (new_alloc - self->alloc) * sizeof(hv_obj_t));
    self->alloc = new_alloc;
}

void list_extend_from_iter(hv_obj_t list, hv_obj_t iterable_in) {
    hv_obj_t iterable = hv_getiter(iterable_in, nullptr);
    hv_obj_t item;
    while ((item = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
        hv_obj_list_append(list, item);
    }
}

void list_print(const hv_print_t *print, hv_obj_t o_in, hv_print_kind_t kind) {
    hv_obj_list_t *o = (hv_obj_list_t *)o_in;
    if (kind != PRINT_JSON) {
        kind = PRINT_REPR;
    }
    hv_print_str(print, "[");
    for (size_t i = 0; i < o->len; i++) {
        if (i > 0) {
            hv_print_str(print, ", ");
        }
        hv_obj_print_helper(print, o->items[i], kind);
    }
    hv_print_str(print, "]");
}

hv_obj_t list_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    (void)type;
    hv_arg_check_num(n_args, n_kw, 0, 1, false);
    hv_obj_t list = hv_obj_new_list(0, nullptr);
    if (n_args == 1) {
        list_extend_from_iter(list, args[0]);
    }
    return list;
}

hv_obj_t list_unary_op(hv_unary_op_t op, hv_obj_t self_in) {
    hv_obj_list_t *self = (hv_obj_list_t *)self_in;
    switch (op) {
        case HV_UNARY_OP_BOOL:
            return hv_obj_new_bool(self->len != 0);
        case HV_UNARY_OP_LEN:
            return hv_obj_new_small_int((hv_int_t)self->len);
        default:
            return HV_OBJ_NULL;
    }
}

hv_obj_t list_extend(hv_obj_t self_in, hv_obj_t arg_in) {
    if (hv_obj_is_type(arg_in, &hv_type_list) || hv_obj_is_type(arg_in, &hv_type_tuple)) {
        hv_obj_list_t *self = (hv_obj_list_t *)self_in;
        size_t len;
        hv_obj_t *items;
        hv_obj_get_array(arg_in, &len, &items);
        list_grow(self, self->len + len);
        memmove(self->items + self->len, items, len * sizeof(hv_obj_t));
        self->len += len;
    } else {
        list_extend_from_iter(self_in, arg_in);
    }
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(list_extend_obj, list_extend);

hv_obj_t list_binary_op(hv_binary_op_t op, hv_obj_t lhs, hv_obj_t rhs) {
    hv_obj_list_t *o = (hv_obj_list_t *)lhs;
    switch (op) {
        case HV_BINARY_OP_ADD: {
            if (!hv_obj_is_type(rhs, &hv_type_list)) {
                return HV_OBJ_NULL;
            }
            hv_obj_list_t *p = (hv_obj_list_t *)rhs;
            hv_obj_list_t *s = list_new(o->len + p->len);
            memcpy(s->items, o->items, o->len * sizeof(hv_obj_t));
            memcpy(s->items + o->len, p->items, p->len * sizeof(hv_obj_t));
            return HV_OBJ_FROM_PTR(s);
        }
        case HV_BINARY_OP_INPLACE_ADD:
            list_extend(lhs, rhs);
            return lhs;
        case HV_BINARY_OP_MULTIPLY:
        case HV_BINARY_OP_REVERSE_MULTIPLY: {
            hv_int_t n;
            if (!hv_obj_get_int_maybe(rhs, &n)) {
                return HV_OBJ_NULL;
            }
            if (n < 0) {
                n = 0;
            }
            hv_obj_list_t *s = list_new(m_array_size(o->len, (size_t)n));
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
            if (!hv_obj_is_type(rhs, &hv_type_list)) {
                return op == HV_BINARY_OP_EQUAL ? hv_const_false : HV_OBJ_NULL;
            }
            hv_obj_list_t *p = (hv_obj_list_t *)rhs;
            return hv_obj_new_bool(hv_obj_array_cmp(op, o->items, o->len, p->items, p->len));
        }
        default:
            return HV_OBJ_NULL;
    }
}

hv_obj_t list_pop(size_t n_args, const hv_obj_t *args) {
    hv_obj_list_t *self = (hv_obj_list_t *)args[0];
    if (self->len == 0) {
        hv_raise_IndexError(HV_ERROR_TEXT("pop from empty list"));
    }
    size_t index = hv_get_index(self->base.type, self->len, n_args == 1 ? hv_obj_new_small_int(-1) : args[1], false);
    hv_obj_t ret = self->items[index];
    self->len -= 1;
    memmove(self->items + index, self->items + index + 1, (self->len - index) * sizeof(hv_obj_t));
    self->items[self->len] = HV_OBJ_NULL;
    return ret;
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(list_pop_obj, 1, 2, list_pop);

hv_obj_t list_subscr(hv_obj_t self_in, hv_obj_t index, hv_obj_t value) {
    hv_obj_list_t *self = (hv_obj_list_t *)self_in;
    if (hv_obj_is_type(index, &hv_type_slice)) {
        hv_bound_slice_t s;
        hv_obj_slice_indices(index, (hv_int_t)self->len, &s);
        if (value == HV_OBJ_SENTINEL) {
            hv_obj_t res = hv_obj_new_list(0, nullptr);
            for (hv_int_t i = s.start; s.step > 0 ? i < s.stop : i > s.stop; i += s.step) {
                hv_obj_list_append(res, self->items[i]);
            }
            return res;
        }
        if (s.step != 1) {
            hv_raise_NotImplementedError(nullptr);
        }
        if (s.stop < s.start) {
            s.stop = s.start;
        }
        size_t n_new = 0;
        hv_obj_t *new_items = nullptr;
        if (value != HV_OBJ_NULL) {
            hv_obj_t src = hv_obj_is_type(value, &hv_type_list) || hv_obj_is_type(value, &hv_type_tuple)
                ? value : list_make_new(&hv_type_list, 1, 0, &value);
            hv_obj_get_array(src, &n_new, &new_items);
            if (src == self_in) {
                hv_obj_t copy = hv_obj_new_list(n_new, new_items);
                hv_obj_get_array(copy, &n_new, &new_items);
            }
        }
        size_t n_old = (size_t)(s.stop - s.start);
        size_t new_len = self->len - n_old + n_new;
        list_grow(self, new_len);
        memmove(self->items + s.start + n_new, self->items + s.stop, (self->len - (size_t)s.stop) * sizeof(hv_obj_t));
        memcpy(self->items + s.start, new_items, n_new * sizeof(hv_obj_t));
        for (size_t i = new_len; i < self->len; i++) {
            self->items[i] = HV_OBJ_NULL;
        }
        self->len = new_len;
        return hv_const_none;
    }
    if (value == HV_OBJ_NULL) {
        hv_obj_t args[2] = {self_in, index};
        list_pop(2, args);
        return hv_const_none;
    }
    size_t i = hv_get_index(self->base.type, self->len, index, false);
    if (value == HV_OBJ_SENTINEL) {
        return self->items[i];
    }
    self->items[i] = value;
    return hv_const_none;
}

struct list_it_t {
    hv_obj_base_t base;
    hv_iternext_fun_t iternext;
    hv_obj_list_t *list;
    size_t cur;
};

hv_obj_t list_it_iternext(hv_obj_t self_in) {
    list_it_t *self = (list_it_t *)self_in;
    if (self->cur < self->list->len) {
        return self->list->items[self->cur++];
    }
    return HV_OBJ_STOP_ITERATION;
}

hv_obj_t list_getiter(hv_obj_t o_in, hv_obj_iter_buf_t *iter_buf) {
    static_assert(sizeof(list_it_t) <= sizeof(hv_obj_iter_buf_t), "fits the iterator buffer");
    list_it_t *o = (list_it_t *)iter_buf;
    o->base.type = &hv_type_polymorph_iter;
    o->iternext = list_it_iternext;
    o->list = (hv_obj_list_t *)o_in;
    o->cur = 0;
    return HV_OBJ_FROM_PTR(o);
}

hv_obj_t list_append(hv_obj_t self_in, hv_obj_t arg) {
    return hv_obj_list_append(self_in, arg);
}
HV_DEFINE_CONST_FUN_OBJ_2(list_append_obj, list_append);

hv_obj_t list_insert(hv_obj_t self_in, hv_obj_t idx, hv_obj_t obj) {
    hv_obj_list_t *self = (hv_obj_list_t *)self_in;
    hv_int_t index = hv_obj_get_int(idx);
    if (index < 0) {
        index += (hv_int_t)self->len;
        if (index < 0) {
            index = 0;
        }
    }
    if ((size_t)index > self->len) {
        index = (hv_int_t)self->len;
    }
    hv_obj_list_append(self_in, hv_const_none);
    memmove(self->items + index + 1, self->items + index, (self->len - 1 - (size_t)index) * sizeof(hv_obj_t));
    self->items[index] = obj;
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_3(list_insert_obj, list_insert);

hv_obj_t list_index(hv_obj_t self_in, hv_obj_t value) {
    hv_obj_list_t *self = (hv_obj_list_t *)self_in;
    for (size_t i = 0; i < self->len; i++) {
        if (hv_obj_equal(self->items[i], value)) {
            return hv_obj_new_small_int((hv_int_t)i);
        }
    }
    hv_raise_ValueError(HV_ERROR_TEXT("object not in sequence"));
}
HV_DEFINE_CONST_FUN_OBJ_2(list_index_obj, list_index);

hv_obj_t list_count(hv_obj_t self_in, hv_obj_t value) {
    hv_obj_list_t *self = (hv_obj_list_t *)self_in;
    hv_int_t n = 0;
    for (size_t i = 0; i < self->len; i++) {
        n += hv_obj_equal(self->items[i], value);
    }
    return hv_obj_new_small_int(n);
}
HV_DEFINE_CONST_FUN_OBJ_2(list_count_obj, list_count);

hv_obj_t list_remove(hv_obj_t self_in, hv_obj_t value) {
    hv_obj_t args[2] = {self_in, list_index(self_in, value)};
    list_pop(2, args);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(list_remove_obj, list_remove);

hv_obj_t list_reverse(hv_obj_t self_in) {
    hv_obj_list_t *self = (hv_obj_list_t *)self_in;
    for (size_t i = 0; i < self->len / 2; i++) {
        hv_obj_t t = self->items[i];
        self->items[i] = self->items[self->len - 1 - i];
        self->items[self->len - 1 - i] = t;
    }
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(list_reverse_obj, list_reverse);

hv_obj_t list_clear(hv_obj_t self_in) {
    hv_obj_list_t *self = (hv_obj_list_t *)self_in;
    memset(self->items, 0, self->alloc * sizeof(hv_obj_t));
    self->len = 0;
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(list_clear_obj, list_clear);

hv_obj_t list_copy(hv_obj_t self_in) {
    hv_obj_list_t *self = (hv_obj_list_t *)self_in;
    return hv_obj_new_list(self->len, self->items);
}
HV_DEFINE_CONST_FUN_OBJ_1(list_copy_obj, list_copy);

// Stable merge sort of `items` by `keys` (parallel arrays), with a scratch area of the same size.
void merge_sort(hv_obj_t *keys, hv_obj_t *items, hv_obj_t *tk, hv_obj_t *ti, size_t n, bool reverse) {
    if (n < 2) {
        return;
    }
    size_t h = n / 2;
    merge_sort(keys, items, tk, ti, h, reverse);
    merge_sort(keys + h, items + h, tk, ti, n - h, reverse);
    size_t i = 0, j = h, k = 0;
    while (i < h && j < n) {
        bool take_right = reverse ? hv_obj_is_true(hv_binary_op(HV_BINARY_OP_LESS, keys[i], keys[j]))
                                  : hv_obj_is_true(hv_binary_op(HV_BINARY_OP_LESS, keys[j], keys[i]));
        if (take_right) {
            tk[k] = keys[j];
            ti[k++] = items[j++];
        } else {
            tk[k] = keys[i];
            ti[k++] = items[i++];
        }
    }
    while (i < h) {
        tk[k] = keys[i];
        ti[k++] = items[i++];
    }
    while (j < n) {
        tk[k] = keys[j];
        ti[k++] = items[j++];
    }
    memcpy(keys, tk, n * sizeof(hv_obj_t));
    memcpy(items, ti, n * sizeof(hv_obj_t));
}

hv_obj_t list_sort(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    static const hv_arg_t allowed_args[] = {
        {HV_QSTR_key, HV_ARG_KW_ONLY | HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_reverse, HV_ARG_KW_ONLY | HV_ARG_BOOL, {.u_bool = false}},
    };
    hv_arg_val_t args[2];
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 2, allowed_args, args);
    hv_obj_list_t *self = (hv_obj_list_t *)pos_args[0];
    size_t n = self->len;
    if (n < 2) {
        return hv_const_none;
    }
    hv_obj_t *scratch = m_new(hv_obj_t, 3 * n);
    hv_obj_t *keys = scratch;
    for (size_t i = 0; i < n; i++) {
        keys[i] = args[0].u_obj == hv_const_none ? self->items[i] : hv_call_function_1(args[0].u_obj, self->items[i]);
    }
    merge_sort(keys, self->items, scratch + n, scratch + 2 * n, n, args[1].u_bool);
    m_del(hv_obj_t, scratch, 3 * n);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(list_sort_obj, 1, list_sort);

const hv_rom_map_elem_t list_locals_dict_table[] = {
    {HV_ROM_QSTR(HV_QSTR_append), HV_ROM_PTR(&list_append_obj)},
    {HV_ROM_QSTR(HV_QSTR_clear), HV_ROM_PTR(&list_clear_obj)},
    {HV_ROM_QSTR(HV_QSTR_copy), HV_ROM_PTR(&list_copy_obj)},
    {HV_ROM_QSTR(HV_QSTR_count), HV_ROM_PTR(&list_count_obj)},
    {HV_ROM_QSTR(HV_QSTR_extend), HV_ROM_PTR(&list_extend_obj)},
    {HV_ROM_QSTR(HV_QSTR_index), HV_ROM_PTR(&list_index_obj)},
    {HV_ROM_QSTR(HV_QSTR_insert), HV_ROM_PTR(&list_insert_obj)},
    {HV_ROM_QSTR(HV_QSTR_pop), HV_ROM_PTR(&list_pop_obj)},
    {HV_ROM_QSTR(HV_QSTR_remove), HV_ROM_PTR(&list_remove_obj)},
    {HV_ROM_QSTR(HV_QSTR_reverse), HV_ROM_PTR(&list_reverse_obj)},
    {HV_ROM_QSTR(HV_QSTR_sort), HV_ROM_PTR(&list_sort_obj)},
};
HV_DEFINE_CONST_DICT(list_locals_dict, list_locals_dict_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(hv_type_list, HV_QSTR_list, TYPEFLAG_JSON, make_new, list_make_new, print, list_print,
    unary_op, list_unary_op, binary_op, list_binary_op, subscr, list_subscr, iter, list_getiter, locals_dict,
    &list_locals_dict);

hv_obj_t hv_obj_new_list(size_t n, const hv_obj_t *items) {
    hv_obj_list_t *o = list_new(n);
    for (size_t i = 0; i < n; i++) {
        o->items[i] = items != nullptr ? items[i] : hv_const_none;
    }
    return HV_OBJ_FROM_PTR(o);
}

hv_obj_t hv_obj_list_append(hv_obj_t self_in, hv_obj_t arg) {
    hv_obj_list_t *self = (hv_obj_list_t *)self_in;
    if (self->len >= self->alloc) {
        list_grow(self, self->len + 1);
    }
    self->items[self->len++] = arg;
    return hv_const_none;
}

void hv_obj_list_get(hv_obj_t self_in, size_t *len, hv_obj_t **items) {
    hv_obj_list_t *self = (hv_obj_list_t *)self_in;
    *len = self->len;
    *items = self->items;
}

void hv_obj_list_set_len(hv_obj_t self_in, size_t len) {
    hv_obj_list_t *self = (hv_obj_list_t *)self_in;
    for (size_t i = len; i < self->len; i++) {
        self->items[i] = HV_OBJ_NULL;
    }
    self->len = len;
}
