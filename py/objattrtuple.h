// Attribute tuples: tuples whose item array is followed by one word pointing to an array of interned field
// names, so that items also load by name. Used for fixed records such as sys.implementation and os.uname().
// They print as "(name=value, ...)"; attribute stores are ignored.
#pragma once

#include "py/obj.h"
#include "py/objfun.h"

extern const hv_obj_type_t hv_type_attrtuple;

// `fields` must outlive the tuple (constant data); `items` are copied.
hv_obj_t hv_obj_new_attrtuple(const qstr *fields, size_t n, const hv_obj_t *items);

// collections.namedtuple(name, fields).
extern const hv_obj_fun_builtin_fixed_t hv_namedtuple_obj;
