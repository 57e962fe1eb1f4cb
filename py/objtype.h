// Classes and instances: the `type` object, user classes built at run time, instances, descriptors,
// `super`, bound methods and the `object` type.
#pragma once

#include "py/map.h"
#include "py/obj.h"
#include "py/objdict.h"

// A class instance: 16 bytes, or 20 with the native sub-object of a native base.
typedef struct hv_obj_instance_t {
    hv_obj_base_t base;
    hv_map_t members;
    hv_obj_t subobj[];
} hv_obj_instance_t;

typedef struct hv_obj_bound_meth_t {
    hv_obj_base_t base;
    hv_obj_t meth;
    hv_obj_t self;
} hv_obj_bound_meth_t;

typedef struct hv_obj_static_class_method_t {
    hv_obj_base_t base;
    hv_obj_t fun;
} hv_obj_static_class_method_t;

typedef struct hv_obj_property_t {
    hv_obj_base_t base;
    hv_obj_t proxy[3];  // getter, setter, deleter (callable or None)
} hv_obj_property_t;

typedef struct hv_obj_super_t {
    hv_obj_base_t base;
    hv_const_obj_t type;
    hv_obj_t obj;
} hv_obj_super_t;

extern const hv_obj_type_t hv_type_super;
extern const hv_obj_type_t hv_type_property;
extern const hv_obj_type_t hv_type_staticmethod;
extern const hv_obj_type_t hv_type_classmethod;
extern const hv_obj_type_t hv_type_bound_meth;

hv_obj_t hv_obj_new_bound_meth(hv_obj_t meth, hv_obj_t self);
inline const hv_obj_t *hv_obj_property_get(hv_obj_t self_in) { return ((hv_obj_property_t *)self_in)->proxy; }

// A search for `attr` through a class and its bases (depth first, left to right, `object` not searched).
// `dest` (two words, both null on entry) receives the member converted for `obj`, or HV_OBJ_SENTINEL in
// dest[0] when a native base implements the slot at byte offset `slot_offset` of the type record (0: none).
struct class_lookup_data {
    hv_obj_instance_t *obj;  // the instance, or the type for a lookup on a type, or null
    qstr attr;
    size_t slot_offset;
    hv_obj_t *dest;
    bool is_type;  // the lookup is for an attribute of a type object
};
void hv_obj_class_lookup(class_lookup_data *lookup, const hv_obj_type_t *type);

// Whether `o` is an instance of a user class (every such object is an hv_obj_instance_t).
inline bool hv_obj_is_instance(hv_obj_t o) {
    return hv_obj_is_obj(o) && (((const hv_obj_base_t *)o)->type->flags & TYPEFLAG_USER_CLASS);
}
// The value of the instance's member `attr` when hv_load_attr answers it (null when it has no such member or
// the name is one the attribute slot treats specially).
hv_obj_t hv_obj_instance_member(hv_obj_t self, qstr attr);
// hv_load_method_maybe(self, attr, dest) for an instance when the answer is one of the common ones: a member
// of the instance, or a bytecode function of its class or of a base reached through single inheritance
// (bound to the instance). Returns false, with `dest` unspecified, when the general lookup must answer.
bool hv_obj_instance_load_common(hv_obj_t self, qstr attr, hv_obj_t *dest);
// hv_store_attr(self, attr, value) for an instance whose class has no special accessors (a plain store into
// the members); returns false, having done nothing, for any other instance and for a delete (value null).
bool hv_obj_instance_store_common(hv_obj_t self, qstr attr, hv_obj_t value);

hv_obj_instance_t *hv_obj_new_instance(const hv_obj_type_t *cls, const hv_obj_type_t **native_base);
hv_obj_t hv_obj_instance_make_new(const hv_obj_type_t *cls, size_t n_args, size_t n_kw, const hv_obj_t *args);
void hv_obj_instance_attr(hv_obj_t self_in, qstr attr, hv_obj_t *dest);
hv_obj_t hv_obj_instance_getiter(hv_obj_t self_in, hv_obj_iter_buf_t *iter_buf);
hv_obj_t hv_obj_cast_to_native_base(hv_obj_t self_in, hv_const_obj_t native_type);
void hv_obj_assert_native_inited(hv_obj_t native_object);
hv_obj_t hv_obj_is_subclass(hv_obj_t object, hv_obj_t classinfo);

// The iterator over an object's __getitem__ (until IndexError); dest holds the bound __getitem__.
hv_obj_t hv_obj_new_getitem_iter(hv_obj_t *dest, hv_obj_iter_buf_t *iter_buf);
