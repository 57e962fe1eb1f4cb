// Tuples (the record hv_obj_tuple_t is in py/obj.h).
#pragma once

#include "py/obj.h"

// A tuple of N items defined as constant data: the layout of hv_obj_tuple_t with its items inline.
template <size_t N>
struct hv_rom_tuple_t {
    hv_obj_base_t base;
    size_t len;
    hv_obj_t items[N];
};

hv_obj_t hv_obj_new_tuple(size_t n, const hv_obj_t *items);              // items may be null: all None
void hv_obj_tuple_get(hv_obj_t self_in, size_t *len, hv_obj_t **items);  // also a tuple subclass instance
void hv_obj_tuple_del(hv_obj_t self_in);                                 // frees a tuple known to be unreferenced
hv_obj_t hv_obj_tuple_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args);
void hv_obj_tuple_print(const struct hv_print_t *print, hv_obj_t o_in, hv_print_kind_t kind);
hv_obj_t hv_obj_tuple_unary_op(hv_unary_op_t op, hv_obj_t self_in);
hv_obj_t hv_obj_tuple_binary_op(hv_binary_op_t op, hv_obj_t lhs, hv_obj_t rhs);
hv_obj_t hv_obj_tuple_subscr(hv_obj_t self_in, hv_obj_t index, hv_obj_t value);
hv_obj_t hv_obj_tuple_getiter(hv_obj_t o_in, hv_obj_iter_buf_t *iter_buf);
