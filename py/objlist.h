// Lists (the record hv_obj_list_t is in py/obj.h).
#pragma once

#include "py/map.h"
#include "py/obj.h"

hv_obj_t hv_obj_new_list(size_t n, const hv_obj_t *items);  // items may be null: all None
void hv_obj_list_init(hv_obj_list_t *o, size_t n);          // n slots set to None
hv_obj_t hv_obj_list_append(hv_obj_t self_in, hv_obj_t arg);
void hv_obj_list_insert(hv_obj_t self_in, hv_int_t index, hv_obj_t arg);
hv_obj_t hv_obj_list_pop(hv_obj_t self_in, size_t index);  // index already normalised
void hv_obj_list_remove(hv_obj_t self_in, hv_obj_t value);
void hv_obj_list_clear(hv_obj_t self_in);
void hv_obj_list_get(hv_obj_t self_in, size_t *len, hv_obj_t **items);
void hv_obj_list_set_len(hv_obj_t self_in, size_t len);
void hv_obj_list_store(hv_obj_t self_in, hv_obj_t index, hv_obj_t value);
// The list's sort method: sort(*, key=None, reverse=False).
hv_obj_t hv_obj_list_sort(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args);
// Sorts head..tail (both inclusive) in place by the less-than operator on the items' keys (key_fn None: the
// items themselves); an item moves left while less-than answers less_result (True ascending, False
// descending). Not stable; the key function is called for every comparison.
void hv_quicksort(hv_obj_t *head, hv_obj_t *tail, hv_obj_t key_fn, hv_obj_t less_result);
