// collections.namedtuple and the attribute tuples: tuples whose items are also reachable by field name.
//
// A named-tuple class is a type record built on the heap: the type header, 8 slots (the tuple's for
// everything but construction, printing and attributes), the field count and one interned name per field.
// Its instances are plain tuple records whose type is that record. An attribute tuple is a constant-style
// tuple of type attrtuple whose item array is followed by one word pointing to its field names.
#include "py/objattrtuple.h"

#include "py/objdict.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"

namespace {

// A type record with room for exactly the 8 slots a named-tuple class has, and the field names after it.
typedef struct hv_obj_namedtuple_type_t {
    HV_OBJ_TYPE_HEADER
    const void *slots[8];
    size_t n_fields;
    qstr fields[];
} hv_obj_namedtuple_type_t;
static_assert(offsetof(hv_obj_namedtuple_type_t, slots) == offsetof(hv_obj_type_t, slots),
    "a named-tuple class starts with a type record");
static_assert(offsetof(hv_obj_namedtuple_type_t, fields) == 14 * sizeof(void *), "14 words before the fields");

const hv_obj_namedtuple_type_t *nt_type(hv_obj_t self_in) {
    return (const hv_obj_namedtuple_type_t *)hv_obj_get_type(self_in);
}

// The index of field `name`, or -1.
hv_int_t field_index(const qstr *fields, size_t n_fields, qstr name) {
    for (size_t i = 0; i < n_fields; i++) {
        if (fields[i] == name) {
            return (hv_int_t)i;
        }
    }
    return -1;
}

// Any other name is looked up among the tuple methods (count, index), bound to the tuple.
void load_tuple_method(hv_obj_t self_in, qstr attr, hv_obj_t *dest) {
    hv_obj_dict_t *locals = HV_OBJ_TYPE_GET_SLOT(&hv_type_tuple, locals_dict);
    hv_map_elem_t *elem = hv_map_lookup(&locals->map, hv_obj_new_qstr(attr), HV_MAP_LOOKUP);
    if (elem != nullptr) {
        hv_convert_member_lookup(self_in, &hv_type_tuple, elem->value, dest);
    }
}

// "name=value, ..." in parentheses.
void print_fields(const hv_print_t *print, const qstr *fields, hv_obj_t self_in) {
    hv_obj_tuple_t *t = (hv_obj_tuple_t *)self_in;
    hv_print_str(print, "(");
    for (size_t i = 0; i < t->len; i++) {
        if (i > 0) {
            hv_print_str(print, ", ");
        }
        hv_printf(print, "%q=", fields[i]);
        hv_obj_print_helper(print, t->items[i], PRINT_REPR);
    }
    hv_print_str(print, ")");
}

void namedtuple_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)kind;
    const hv_obj_namedtuple_type_t *type = nt_type(self_in);
    hv_printf(print, "%q", (qstr)type->name);
    print_fields(print, type->fields, self_in);
}

void namedtuple_attr(hv_obj_t self_in, qstr attr, hv_obj_t *dest) {
    if (dest[0] == HV_OBJ_NULL) {
        const hv_obj_namedtuple_type_t *type = nt_type(self_in);
        hv_int_t id = field_index(type->fields, type->n_fields, attr);
        if (id >= 0) {
            dest[0] = ((hv_obj_tuple_t *)self_in)->items[id];
        } else {
            load_tuple_method(self_in, attr, dest);
        }
        return;
    }
    hv_raise_AttributeError(HV_ERROR_TEXT("can't set attribute"));
}

hv_obj_t namedtuple_make_new(const hv_obj_type_t *type_in, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    const hv_obj_namedtuple_type_t *type = (const hv_obj_namedtuple_type_t *)type_in;
    size_t num_fields = type->n_fields;
    if (n_args + n_kw != num_fields) {
        hv_raise_TypeError_varg(HV_ERROR_TEXT("function takes %d positional arguments but %d were given"),
            (int)num_fields, (int)(n_args + n_kw));
    }
    // Items start null, so a field given twice is seen.
    hv_obj_tuple_t *tuple = hv_obj_malloc_var(hv_obj_tuple_t, items, hv_obj_t, num_fields, type_in);
    tuple->len = num_fields;
    for (size_t i = 0; i < n_args; i++) {
        tuple->items[i] = args[i];
    }
    for (size_t i = n_args; i < n_args + 2 * n_kw; i += 2) {
        qstr kw = hv_obj_str_get_qstr(args[i]);
        hv_int_t id = field_index(type->fields, num_fields, kw);
        if (id < 0) {
            hv_raise_TypeError_varg(HV_ERROR_TEXT("unexpected keyword argument '%q'"), kw);
        }
        if (tuple->items[id] != HV_OBJ_NULL) {
            hv_raise_TypeError_varg(HV_ERROR_TEXT("function got multiple values for argument '%q'"), kw);
        }
        tuple->items[id] = args[i + 1];
    }
    return HV_OBJ_FROM_PTR(tuple);
}

hv_obj_t new_namedtuple_type(qstr name, size_t n_fields, const hv_obj_t *fields) {
    hv_obj_namedtuple_type_t *o = (hv_obj_namedtuple_type_t *)m_malloc(
        m_var_size(offsetof(hv_obj_namedtuple_type_t, fields), sizeof(qstr), n_fields));
    o->n_fields = n_fields;
    for (size_t i = 0; i < n_fields; i++) {
        o->fields[i] = hv_obj_str_get_qstr(fields[i]);
    }
    o->base.type = &hv_type_type;
    o->flags = TYPEFLAG_EQ_ACROSS_TYPES;
    o->name = (uint16_t)name;
    hv_obj_full_type_t *t = (hv_obj_full_type_t *)o;
    HV_OBJ_TYPE_SET_SLOT(t, make_new, namedtuple_make_new, 0);
    HV_OBJ_TYPE_SET_SLOT(t, print, namedtuple_print, 1);
    HV_OBJ_TYPE_SET_SLOT(t, unary_op, hv_obj_tuple_unary_op, 2);
    HV_OBJ_TYPE_SET_SLOT(t, binary_op, hv_obj_tuple_binary_op, 3);
    HV_OBJ_TYPE_SET_SLOT(t, attr, namedtuple_attr, 4);
    HV_OBJ_TYPE_SET_SLOT(t, subscr, hv_obj_tuple_subscr, 5);
    HV_OBJ_TYPE_SET_SLOT(t, iter, hv_obj_tuple_getiter, 6);
    HV_OBJ_TYPE_SET_SLOT(t, parent, &hv_type_tuple, 7);
    return HV_OBJ_FROM_PTR(o);
}

hv_obj_t new_namedtuple(hv_obj_t name_in, hv_obj_t fields_in) {
    qstr name = hv_obj_str_get_qstr(name_in);
    size_t n_fields;
    hv_obj_t *fields;
    if (hv_obj_is_str(fields_in)) {
        hv_obj_t dest[2];
        hv_load_method(fields_in, HV_QSTR_split, dest);
        hv_obj_get_array(hv_call_method_n_kw(0, 0, dest), &n_fields, &fields);
    } else {
        hv_obj_get_array(fields_in, &n_fields, &fields);
    }
    return new_namedtuple_type(name, n_fields, fields);
}

}  // namespace

HV_DEFINE_CONST_FUN_OBJ_2(hv_namedtuple_obj, new_namedtuple);

// ---- Attribute tuples ----

namespace {

const qstr *attrtuple_fields(hv_obj_t self_in) {
    hv_obj_tuple_t *t = (hv_obj_tuple_t *)self_in;
    return (const qstr *)t->items[t->len];
}

void attrtuple_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)kind;
    print_fields(print, attrtuple_fields(self_in), self_in);
}

void attrtuple_attr(hv_obj_t self_in, qstr attr, hv_obj_t *dest) {
    if (dest[0] != HV_OBJ_NULL) {
        dest[0] = HV_OBJ_NULL;  // stores and deletions are accepted and ignored
        return;
    }
    hv_obj_tuple_t *t = (hv_obj_tuple_t *)self_in;
    hv_int_t id = field_index(attrtuple_fields(self_in), t->len, attr);
    if (id >= 0) {
        dest[0] = t->items[id];
    } else {
        load_tuple_method(self_in, attr, dest);
    }
}

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(hv_type_attrtuple, HV_QSTR_tuple, TYPEFLAG_EQ_ACROSS_TYPES, print, attrtuple_print, unary_op,
    hv_obj_tuple_unary_op, binary_op, hv_obj_tuple_binary_op, attr, attrtuple_attr, subscr, hv_obj_tuple_subscr, iter,
    hv_obj_tuple_getiter, parent, &hv_type_tuple);

hv_obj_t hv_obj_new_attrtuple(const qstr *fields, size_t n, const hv_obj_t *items) {
    hv_obj_tuple_t *o = hv_obj_malloc_var(hv_obj_tuple_t, items, hv_obj_t, n + 1, &hv_type_attrtuple);
    o->len = n;
    for (size_t i = 0; i < n; i++) {
        o->items[i] = items[i];
    }
    o->items[n] = HV_OBJ_FROM_PTR((void *)fields);
    return HV_OBJ_FROM_PTR(o);
}
