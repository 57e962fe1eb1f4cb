// The dict record (the operations come with the dict type).
#pragma once

#include "py/map.h"
#include "py/obj.h"

typedef struct hv_obj_dict_t {
    hv_obj_base_t base;
    hv_map_t map;
} hv_obj_dict_t;
static_assert(sizeof(hv_obj_dict_t) == 16, "a dict record is 4 words");

// Dict operations used across the interpreter.
hv_obj_t hv_obj_new_dict(size_t n_args);
hv_obj_t hv_obj_dict_store(hv_obj_t self_in, hv_obj_t key, hv_obj_t value);
hv_obj_t hv_obj_dict_delete(hv_obj_t self_in, hv_obj_t key);
hv_obj_t hv_obj_dict_get(hv_obj_t self_in, hv_obj_t key);  // null when absent
size_t hv_obj_dict_len(hv_obj_t self_in);
inline hv_map_t *hv_obj_dict_get_map(hv_obj_t self_in) {
    return &((hv_obj_dict_t *)self_in)->map;
}
void hv_obj_dict_init(hv_obj_dict_t *dict, size_t n_args);
