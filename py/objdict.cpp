// Dicts: construction, printing, subscription, iteration, views and the common methods.
#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objdict.h"

#include "py/objfun.h"
#include "py/objlist.h"
#include "py/objtuple.h"
#include "py/runtime.h"

namespace {

hv_obj_dict_t *as_dict(hv_obj_t o) {
    return (hv_obj_dict_t *)o;
}

// The next filled slot at or after *cur, or null.
hv_map_elem_t *dict_next(hv_obj_dict_t *dict, size_t *cur) {
    for (size_t i = *cur; i < dict->map.alloc; i++) {
        if (hv_map_slot_is_filled(&dict->map, i)) {
            *cur = i + 1;
            return &dict->map.table[i];
        }
    }
    return nullptr;
}

void check_writable(hv_obj_dict_t *dict) {
    if (dict->map.is_fixed) {
        hv_raise_TypeError(nullptr);
    }
}

void dict_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    hv_obj_dict_t *self = as_dict(self_in);
    if (kind != PRINT_JSON) {
        kind = PRINT_REPR;
    }
    hv_print_str(print, "{");
    size_t cur = 0;
    bool first = true;
    hv_map_elem_t *next;
    while ((next = dict_next(self, &cur)) != nullptr) {
        if (!first) {
            hv_print_str(print, ", ");
        }
        first = false;
        hv_obj_print_helper(print, next->key, kind);
        hv_print_str(print, ": ");
        hv_obj_print_helper(print, next->value, kind);
    }
    hv_print_str(print, "}");
}

hv_obj_t dict_update(size_t n_args, const hv_obj_t *args, hv_map_t *kwargs);

hv_obj_t dict_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    (void)type;
    hv_obj_t dict = hv_obj_new_dict(0);
    if (n_args > 0 || n_kw > 0) {
        hv_obj_t a[2] = {dict, n_args > 0 ? args[0] : HV_OBJ_NULL};
        hv_map_t kwargs;
        hv_map_init_fixed_table(&kwargs, n_kw, args + n_args);
        dict_update(n_args + 1, a, &kwargs);
    }
    return dict;
}

hv_obj_t dict_unary_op(hv_unary_op_t op, hv_obj_t self_in) {
    hv_obj_dict_t *self = as_dict(self_in);
    switch (op) {
        case HV_UNARY_OP_BOOL:
            return hv_obj_new_bool(self->map.used != 0);
        case HV_UNARY_OP_LEN:
            return hv_obj_new_small_int((hv_int_t)self->map.used);
        default:
            return HV_OBJ_NULL;
    }
}

hv_obj_t dict_binary_op(hv_binary_op_t op, hv_obj_t lhs_in, hv_obj_t rhs_in) {
    hv_obj_dict_t *o = as_dict(lhs_in);
    switch (op) {
        case HV_BINARY_OP_CONTAINS:
            return hv_obj_new_bool(hv_map_lookup(&o->map, rhs_in, HV_MAP_LOOKUP) != nullptr);
        case HV_BINARY_OP_EQUAL: {
            if (!hv_obj_is_type(rhs_in, &hv_type_dict)) {
                return hv_const_false;
            }
            hv_obj_dict_t *rhs = as_dict(rhs_in);
            if (o->map.used != rhs->map.used) {
                return hv_const_false;
            }
            size_t cur = 0;
            hv_map_elem_t *next;
            while ((next = dict_next(o, &cur)) != nullptr) {
                hv_map_elem_t *elem = hv_map_lookup(&rhs->map, next->key, HV_MAP_LOOKUP);
                if (elem == nullptr || !hv_obj_equal(next->value, elem->value)) {
                    return hv_const_false;
                }
            }
            return hv_const_true;
        }
        default:
            return HV_OBJ_NULL;
    }
}

hv_obj_t dict_subscr(hv_obj_t self_in, hv_obj_t index, hv_obj_t value) {
    if (value == HV_OBJ_NULL) {
        hv_obj_dict_delete(self_in, index);
        return hv_const_none;
    }
    if (value == HV_OBJ_SENTINEL) {
        hv_map_elem_t *elem = hv_map_lookup(&as_dict(self_in)->map, index, HV_MAP_LOOKUP);
        if (elem == nullptr) {
            hv_raise_type_arg(&hv_type_KeyError, index);
        }
        return elem->value;
    }
    hv_obj_dict_store(self_in, index, value);
    return hv_const_none;
}

// Iteration over keys, values or items (kind 0, 1, 2).
struct dict_it_t {
    hv_obj_base_t base;
    hv_iternext_fun_t iternext;
    hv_obj_t dict;
    size_t cur;
};

hv_obj_t dict_it_next_kind(hv_obj_t self_in, int kind) {
    dict_it_t *self = (dict_it_t *)self_in;
    hv_map_elem_t *next = dict_next(as_dict(self->dict), &self->cur);
    if (next == nullptr) {
        return HV_OBJ_STOP_ITERATION;
    }
    if (kind == 0) {
        return next->key;
    }
    if (kind == 1) {
        return next->value;
    }
    hv_obj_t items[2] = {next->key, next->value};
    return hv_obj_new_tuple(2, items);
}
hv_obj_t dict_keys_next(hv_obj_t self_in) { return dict_it_next_kind(self_in, 0); }
hv_obj_t dict_values_next(hv_obj_t self_in) { return dict_it_next_kind(self_in, 1); }
hv_obj_t dict_items_next(hv_obj_t self_in) { return dict_it_next_kind(self_in, 2); }
static_assert(sizeof(dict_it_t) <= sizeof(hv_obj_iter_buf_t), "fits the iterator buffer");

hv_obj_t dict_it_new(hv_obj_t dict, int kind, hv_obj_iter_buf_t *iter_buf) {
    dict_it_t *o = iter_buf != nullptr ? (dict_it_t *)iter_buf : (dict_it_t *)m_new_obj(hv_obj_iter_buf_t);
    o->base.type = &hv_type_polymorph_iter;
    o->iternext = kind == 0 ? dict_keys_next : kind == 1 ? dict_values_next : dict_items_next;
    o->dict = dict;
    o->cur = 0;
    return HV_OBJ_FROM_PTR(o);
}

hv_obj_t dict_getiter(hv_obj_t self_in, hv_obj_iter_buf_t *iter_buf) {
    return dict_it_new(self_in, 0, iter_buf);
}

// Views: keys(), values(), items().
struct dict_view_t {
    hv_obj_base_t base;
    hv_obj_t dict;
    int kind;
};
extern const hv_obj_type_t dict_view_type;

hv_obj_t dict_view_getiter(hv_obj_t self_in, hv_obj_iter_buf_t *iter_buf) {
    dict_view_t *v = (dict_view_t *)self_in;
    return dict_it_new(v->dict, v->kind, iter_buf);
}

void dict_view_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)kind;
    dict_view_t *v = (dict_view_t *)self_in;
    static const char *const names[] = {"dict_keys", "dict_values", "dict_items"};
    hv_print_str(print, names[v->kind]);
    hv_print_str(print, "([");
    hv_obj_iter_buf_t buf;
    hv_obj_t it = dict_it_new(v->dict, v->kind, &buf);
    hv_obj_t item;
    bool first = true;
    while ((item = hv_iternext(it)) != HV_OBJ_STOP_ITERATION) {
        if (!first) {
            hv_print_str(print, ", ");
        }
        first = false;
        hv_obj_print_helper(print, item, PRINT_REPR);
    }
    hv_print_str(print, "])");
}

hv_obj_t dict_view_unary_op(hv_unary_op_t op, hv_obj_t self_in) {
    dict_view_t *v = (dict_view_t *)self_in;
    if (op == HV_UNARY_OP_LEN) {
        return hv_obj_new_small_int((hv_int_t)as_dict(v->dict)->map.used);
    }
    if (op == HV_UNARY_OP_BOOL) {
        return hv_obj_new_bool(as_dict(v->dict)->map.used != 0);
    }
    return HV_OBJ_NULL;
}

hv_obj_t dict_view_binary_op(hv_binary_op_t op, hv_obj_t lhs_in, hv_obj_t rhs_in) {
    dict_view_t *v = (dict_view_t *)lhs_in;
    if (op == HV_BINARY_OP_CONTAINS && v->kind == 0) {
        return dict_binary_op(op, v->dict, rhs_in);
    }
    return HV_OBJ_NULL;
}

HV_DEFINE_CONST_OBJ_TYPE(dict_view_type, HV_QSTR_dict_view, 0, iter, dict_view_getiter, print, dict_view_print,
    unary_op, dict_view_unary_op, binary_op, dict_view_binary_op);

hv_obj_t dict_view(hv_obj_t self_in, int kind) {
    dict_view_t *o = hv_obj_malloc(dict_view_t, &dict_view_type);
    o->dict = self_in;
    o->kind = kind;
    return HV_OBJ_FROM_PTR(o);
}
hv_obj_t dict_keys(hv_obj_t self_in) { return dict_view(self_in, 0); }
hv_obj_t dict_values(hv_obj_t self_in) { return dict_view(self_in, 1); }
hv_obj_t dict_items(hv_obj_t self_in) { return dict_view(self_in, 2); }
HV_DEFINE_CONST_FUN_OBJ_1(dict_keys_obj, dict_keys);
HV_DEFINE_CONST_FUN_OBJ_1(dict_values_obj, dict_values);
HV_DEFINE_CONST_FUN_OBJ_1(dict_items_obj, dict_items);

hv_obj_t dict_get(size_t n_args, const hv_obj_t *args) {
    hv_map_elem_t *elem = hv_map_lookup(&as_dict(args[0])->map, args[1], HV_MAP_LOOKUP);
    if (elem == nullptr) {
        return n_args > 2 ? args[2] : hv_const_none;
    }
    return elem->value;
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_get_obj, 2, 3, dict_get);

hv_obj_t dict_pop(size_t n_args, const hv_obj_t *args) {
    check_writable(as_dict(args[0]));
    hv_map_elem_t *elem = hv_map_lookup(&as_dict(args[0])->map, args[1], HV_MAP_LOOKUP_REMOVE_IF_FOUND);
    if (elem == nullptr) {
        if (n_args > 2) {
            return args[2];
        }
        hv_raise_type_arg(&hv_type_KeyError, args[1]);
    }
    hv_obj_t value = elem->value;
    elem->value = HV_OBJ_NULL;
    return value;
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_pop_obj, 2, 3, dict_pop);

hv_obj_t dict_setdefault(size_t n_args, const hv_obj_t *args) {
    check_writable(as_dict(args[0]));
    hv_map_elem_t *elem = hv_map_lookup(&as_dict(args[0])->map, args[1], HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    if (elem->value == HV_OBJ_NULL) {
        elem->value = n_args > 2 ? args[2] : hv_const_none;
    }
    return elem->value;
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_setdefault_obj, 2, 3, dict_setdefault);

hv_obj_t dict_update(size_t n_args, const hv_obj_t *args, hv_map_t *kwargs) {
    hv_obj_t self = args[0];
    if (n_args > 1 && args[1] != HV_OBJ_NULL) {
        hv_obj_t other = args[1];
        if (hv_obj_is_type(other, &hv_type_dict)) {
            size_t cur = 0;
            hv_map_elem_t *e;
            while ((e = dict_next(as_dict(other), &cur)) != nullptr) {
                hv_obj_dict_store(self, e->key, e->value);
            }
        } else {
            hv_obj_t iterable = hv_getiter(other, nullptr);
            hv_obj_t item;
            while ((item = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
                hv_obj_t kv[2];
                hv_unpack_sequence(item, 2, kv);
                hv_obj_dict_store(self, kv[1], kv[0]);
            }
        }
    }
    for (size_t i = 0; kwargs != nullptr && i < kwargs->alloc; i++) {
        if (hv_map_slot_is_filled(kwargs, i)) {
            hv_obj_dict_store(self, kwargs->table[i].key, kwargs->table[i].value);
        }
    }
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(dict_update_obj, 1, dict_update);

hv_obj_t dict_clear(hv_obj_t self_in) {
    check_writable(as_dict(self_in));
    hv_map_clear(&as_dict(self_in)->map);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(dict_clear_obj, dict_clear);

hv_obj_t dict_copy(hv_obj_t self_in) {
    hv_obj_t d = hv_obj_new_dict(as_dict(self_in)->map.used);
    size_t cur = 0;
    hv_map_elem_t *e;
    while ((e = dict_next(as_dict(self_in), &cur)) != nullptr) {
        hv_obj_dict_store(d, e->key, e->value);
    }
    return d;
}
HV_DEFINE_CONST_FUN_OBJ_1(dict_copy_obj, dict_copy);

const hv_rom_map_elem_t dict_locals_dict_table[] = {
    {HV_ROM_QSTR(HV_QSTR_clear), HV_ROM_PTR(&dict_clear_obj)},
    {HV_ROM_QSTR(HV_QSTR_copy), HV_ROM_PTR(&dict_copy_obj)},
    {HV_ROM_QSTR(HV_QSTR_get), HV_ROM_PTR(&dict_get_obj)},
    {HV_ROM_QSTR(HV_QSTR_items), HV_ROM_PTR(&dict_items_obj)},
    {HV_ROM_QSTR(HV_QSTR_keys), HV_ROM_PTR(&dict_keys_obj)},
    {HV_ROM_QSTR(HV_QSTR_pop), HV_ROM_PTR(&dict_pop_obj)},
    {HV_ROM_QSTR(HV_QSTR_setdefault), HV_ROM_PTR(&dict_setdefault_obj)},
    {HV_ROM_QSTR(HV_QSTR_update), HV_ROM_PTR(&dict_update_obj)},
    {HV_ROM_QSTR(HV_QSTR_values), HV_ROM_PTR(&dict_values_obj)},
};
HV_DEFINE_CONST_DICT(dict_locals_dict, dict_locals_dict_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(hv_type_dict, HV_QSTR_dict, TYPEFLAG_JSON, make_new, dict_make_new, print, dict_print,
    unary_op, dict_unary_op, binary_op, dict_binary_op, subscr, dict_subscr, iter, dict_getiter, locals_dict,
    &dict_locals_dict);

void hv_obj_dict_init(hv_obj_dict_t *dict, size_t n_args) {
    dict->base.type = &hv_type_dict;
    hv_map_init(&dict->map, n_args);
}

hv_obj_t hv_obj_new_dict(size_t n_args) {
    hv_obj_dict_t *o = hv_obj_malloc(hv_obj_dict_t, &hv_type_dict);
    hv_map_init(&o->map, n_args);
    return HV_OBJ_FROM_PTR(o);
}

hv_obj_t hv_obj_dict_store(hv_obj_t self_in, hv_obj_t key, hv_obj_t value) {
    hv_obj_dict_t *self = as_dict(self_in);
    check_writable(self);
    hv_map_lookup(&self->map, key, HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    return self_in;
}

hv_obj_t hv_obj_dict_delete(hv_obj_t self_in, hv_obj_t key) {
    hv_obj_dict_t *self = as_dict(self_in);
    check_writable(self);
    if (hv_map_lookup(&self->map, key, HV_MAP_LOOKUP_REMOVE_IF_FOUND) == nullptr) {
        hv_raise_type_arg(&hv_type_KeyError, key);
    }
    return self_in;
}

hv_obj_t hv_obj_dict_get(hv_obj_t self_in, hv_obj_t key) {
    hv_map_elem_t *elem = hv_map_lookup(&as_dict(self_in)->map, key, HV_MAP_LOOKUP);
    return elem == nullptr ? HV_OBJ_NULL : elem->value;
}

size_t hv_obj_dict_len(hv_obj_t self_in) {
    return as_dict(self_in)->map.used;
}
