// Dicts and OrderedDicts: the record, the views and the operations used across the interpreter.
//
// A plain dict's map is hashed and iterates in slot order; an OrderedDict's map is ordered (insertion order).
// A dict whose map is fixed (constant namespaces, __dict__ snapshots) is never modified: every mutation calls
// hv_ensure_not_fixed first.
#pragma once

#include "py/map.h"
#include "py/obj.h"

typedef struct hv_obj_dict_t {
    hv_obj_base_t base;
    hv_map_t map;
} hv_obj_dict_t;
static_assert(sizeof(hv_obj_dict_t) == 16, "a dict record is 4 words");

typedef enum hv_dict_view_kind_t {
    HV_DICT_VIEW_ITEMS = 0,
    HV_DICT_VIEW_KEYS = 1,
    HV_DICT_VIEW_VALUES = 2,
} hv_dict_view_kind_t;

typedef struct hv_obj_dict_view_t {
    hv_obj_base_t base;
    hv_obj_t dict;
    hv_dict_view_kind_t kind;
} hv_obj_dict_view_t;

extern const hv_obj_type_t hv_type_ordereddict;
extern const hv_obj_type_t hv_type_dict_view;
extern const hv_obj_dict_t hv_const_empty_dict_obj;  // fixed, no entries

hv_obj_t hv_obj_new_dict(size_t n_args);
void hv_obj_dict_init(hv_obj_dict_t *dict, size_t n_args);
hv_obj_t hv_obj_dict_store(hv_obj_t self_in, hv_obj_t key, hv_obj_t value);
hv_obj_t hv_obj_dict_delete(hv_obj_t self_in, hv_obj_t key);  // KeyError when absent
// The value of `key`, or HV_OBJ_NULL when absent (the subscription raises KeyError instead).
hv_obj_t hv_obj_dict_get(hv_obj_t self_in, hv_obj_t key);
size_t hv_obj_dict_len(hv_obj_t self_in);
hv_obj_t hv_obj_dict_copy(hv_obj_t self_in);
// True for a dict or an OrderedDict (any object whose type is built by the dict constructor).
bool hv_obj_is_dict_or_ordereddict(hv_obj_t o);
// The next filled slot at or after *cur (advancing *cur past it), or null at the end.
hv_map_elem_t *dict_iter_next(hv_obj_dict_t *dict, size_t *cur);
// TypeError (no message) when the dict's map is fixed.
void hv_ensure_not_fixed(const hv_obj_dict_t *dict);
inline hv_map_t *hv_obj_dict_get_map(hv_obj_t self_in) { return &((hv_obj_dict_t *)self_in)->map; }
