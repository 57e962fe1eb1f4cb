// Lists (the record hv_obj_list_t is in py/obj.h).
#pragma once

#include "py/obj.h"

hv_obj_t hv_obj_new_list(size_t n, const hv_obj_t *items);  // items may be null: all None
hv_obj_t hv_obj_list_append(hv_obj_t self_in, hv_obj_t arg);
void hv_obj_list_get(hv_obj_t self_in, size_t *len, hv_obj_t **items);
void hv_obj_list_set_len(hv_obj_t self_in, size_t len);
