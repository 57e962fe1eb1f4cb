// The dict record (the operations come with the dict type).
#pragma once

#include "py/map.h"
#include "py/obj.h"

typedef struct hv_obj_dict_t {
    hv_obj_base_t base;
    hv_map_t map;
} hv_obj_dict_t;
static_assert(sizeof(hv_obj_dict_t) == 16, "a dict record is 4 words");
