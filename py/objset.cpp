// Sets: construction, add/discard/remove, membership, iteration and printing.
#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objset.h"

#include "py/objfun.h"
#include "py/runtime.h"

namespace {

hv_obj_set_t *as_set(hv_obj_t o) {
    return (hv_obj_set_t *)o;
}

void set_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)kind;
    hv_obj_set_t *self = as_set(self_in);
    if (self->set.used == 0) {
        hv_print_str(print, "set()");
        return;
    }
    hv_print_str(print, "{");
    bool first = true;
    for (size_t i = 0; i < self->set.alloc; i++) {
        if (hv_set_slot_is_filled(&self->set, i)) {
            if (!first) {
                hv_print_str(print, ", ");
            }
            first = false;
            hv_obj_print_helper(print, self->set.table[i], PRINT_REPR);
        }
    }
    hv_print_str(print, "}");
}

hv_obj_t set_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    (void)type;
    hv_arg_check_num(n_args, n_kw, 0, 1, false);
    hv_obj_t set = hv_obj_new_set(0, nullptr);
    if (n_args == 1) {
        hv_obj_t iterable = hv_getiter(args[0], nullptr);
        hv_obj_t item;
        while ((item = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
            hv_obj_set_store(set, item);
        }
    }
    return set;
}

hv_obj_t set_unary_op(hv_unary_op_t op, hv_obj_t self_in) {
    hv_obj_set_t *self = as_set(self_in);
    switch (op) {
        case HV_UNARY_OP_BOOL:
            return hv_obj_new_bool(self->set.used != 0);
        case HV_UNARY_OP_LEN:
            return hv_obj_new_small_int((hv_int_t)self->set.used);
        default:
            return HV_OBJ_NULL;
    }
}

hv_obj_t set_binary_op(hv_binary_op_t op, hv_obj_t lhs, hv_obj_t rhs) {
    if (op == HV_BINARY_OP_CONTAINS) {
        return hv_obj_new_bool(hv_set_lookup(&as_set(lhs)->set, rhs, HV_MAP_LOOKUP) != HV_OBJ_NULL);
    }
    if (op == HV_BINARY_OP_EQUAL) {
        if (!hv_obj_is_type(rhs, &hv_type_set) || as_set(lhs)->set.used != as_set(rhs)->set.used) {
            return hv_const_false;
        }
        hv_set_t *s = &as_set(lhs)->set;
        for (size_t i = 0; i < s->alloc; i++) {
            if (hv_set_slot_is_filled(s, i) && hv_set_lookup(&as_set(rhs)->set, s->table[i], HV_MAP_LOOKUP) == HV_OBJ_NULL) {
                return hv_const_false;
            }
        }
        return hv_const_true;
    }
    return HV_OBJ_NULL;
}

struct set_it_t {
    hv_obj_base_t base;
    hv_iternext_fun_t iternext;
    hv_obj_set_t *set;
    size_t cur;
};

hv_obj_t set_it_iternext(hv_obj_t self_in) {
    set_it_t *self = (set_it_t *)self_in;
    hv_set_t *s = &self->set->set;
    for (size_t i = self->cur; i < s->alloc; i++) {
        if (hv_set_slot_is_filled(s, i)) {
            self->cur = i + 1;
            return s->table[i];
        }
    }
    self->cur = s->alloc;
    return HV_OBJ_STOP_ITERATION;
}

hv_obj_t set_getiter(hv_obj_t set_in, hv_obj_iter_buf_t *iter_buf) {
    static_assert(sizeof(set_it_t) <= sizeof(hv_obj_iter_buf_t), "fits the iterator buffer");
    set_it_t *o = (set_it_t *)iter_buf;
    o->base.type = &hv_type_polymorph_iter;
    o->iternext = set_it_iternext;
    o->set = as_set(set_in);
    o->cur = 0;
    return HV_OBJ_FROM_PTR(o);
}

hv_obj_t set_add(hv_obj_t self_in, hv_obj_t item) {
    hv_obj_set_store(self_in, item);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_add_obj, set_add);

hv_obj_t set_discard(hv_obj_t self_in, hv_obj_t item) {
    hv_set_lookup(&as_set(self_in)->set, item, HV_MAP_LOOKUP_REMOVE_IF_FOUND);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_discard_obj, set_discard);

hv_obj_t set_remove(hv_obj_t self_in, hv_obj_t item) {
    if (hv_set_lookup(&as_set(self_in)->set, item, HV_MAP_LOOKUP_REMOVE_IF_FOUND) == HV_OBJ_NULL) {
        hv_raise_type_arg(&hv_type_KeyError, item);
    }
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_remove_obj, set_remove);

const hv_rom_map_elem_t set_locals_dict_table[] = {
    {HV_ROM_QSTR(HV_QSTR_add), HV_ROM_PTR(&set_add_obj)},
    {HV_ROM_QSTR(HV_QSTR_discard), HV_ROM_PTR(&set_discard_obj)},
    {HV_ROM_QSTR(HV_QSTR_remove), HV_ROM_PTR(&set_remove_obj)},
};
HV_DEFINE_CONST_DICT(set_locals_dict, set_locals_dict_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(hv_type_set, HV_QSTR_set, 0, make_new, set_make_new, print, set_print, unary_op,
    set_unary_op, binary_op, set_binary_op, iter, set_getiter, locals_dict, &set_locals_dict);

hv_obj_t hv_obj_new_set(size_t n_args, const hv_obj_t *items) {
    hv_obj_set_t *o = hv_obj_malloc(hv_obj_set_t, &hv_type_set);
    hv_set_init(&o->set, n_args);
    for (size_t i = 0; i < n_args; i++) {
        hv_set_lookup(&o->set, items[i], HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    return HV_OBJ_FROM_PTR(o);
}

void hv_obj_set_store(hv_obj_t self_in, hv_obj_t item) {
    hv_set_lookup(&as_set(self_in)->set, item, HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
}
