// Sets and frozensets: thin layers over the hash set of py/map.h.
#pragma once

#include "py/map.h"
#include "py/obj.h"

typedef struct hv_obj_set_t {
    hv_obj_base_t base;
    hv_set_t set;
} hv_obj_set_t;

extern const hv_obj_type_t hv_type_set;
extern const hv_obj_type_t hv_type_frozenset;
hv_obj_t hv_obj_new_set(size_t n_args, const hv_obj_t *items);
void hv_obj_set_store(hv_obj_t self_in, hv_obj_t item);
