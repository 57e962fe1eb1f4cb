// Strings and bytes: the parts other units need (the record hv_obj_str_t is in py/obj.h).
#pragma once

#include "py/hvprint.h"
#include "py/obj.h"

// A new str of `len` bytes copied from `data` (interned when short and already known).
hv_obj_t hv_obj_new_str(const char *data, size_t len);
hv_obj_t hv_obj_new_str_copy(const hv_obj_type_t *type, const uint8_t *data, size_t len);
hv_obj_t hv_obj_new_bytes(const uint8_t *data, size_t len);
// Takes over the buffer of `vstr` (cleared afterwards).
hv_obj_t hv_obj_new_str_from_vstr(vstr_t *vstr);
hv_obj_t hv_obj_new_bytes_from_vstr(vstr_t *vstr);
// Data of a str (interned or not) or bytes object.
const char *hv_obj_str_get_data(hv_obj_t self_in, size_t *len);
const char *hv_obj_str_get_str(hv_obj_t self_in);  // NUL-terminated
// An interned name for a str or bytes (TypeError otherwise).
qstr hv_obj_str_get_qstr(hv_obj_t self_in);
bool hv_obj_str_equal(hv_obj_t s1, hv_obj_t s2);
size_t hv_obj_str_get_hash(hv_obj_t self_in);
