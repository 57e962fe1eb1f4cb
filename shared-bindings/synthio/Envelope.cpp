// synthio.Envelope: a named tuple of attack_time, decay_time, release_time (seconds), attack_level and
// sustain_level (0..1, sustain relative to attack), checked when it is made.
#include "shared-module/synthio/Envelope.h"

#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objdict.h"
#include "py/objtuple.h"
#include "py/runtime.h"

namespace {

// Makes Envelope objects, which are tuples of five checked numbers whose items can also be read by
// name. This array fixes the field order that the constructor, the printing and the attribute
// lookup all index by. An envelope is built as an ordinary tuple and then given its own type, so
// the tuple operations can serve it unchanged. All checking happens at construction, and attribute
// access offers no way to change a field later.
const qstr envelope_fields[SYNTHIO_ENVELOPE_FIELDS] = {
    HV_QSTR_attack_time, HV_QSTR_decay_time, HV_QSTR_release_time, HV_QSTR_attack_level, HV_QSTR_sustain_level};

hv_obj_t envelope_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    static const hv_arg_t allowed[] = {
        {HV_QSTR_attack_time, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_decay_time, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_release_time, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_attack_level, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_sustain_level, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NULL}},
    };
    // Matched to the fields by index, so the order must follow envelope_fields. The assertion
    // below counts only the argument table, not this array.
    static const hv_float_t defaults[] = {0.1f, 0.05f, 0.2f, 1.0f, 0.8f};
    static_assert(HV_ARRAY_SIZE(allowed) == SYNTHIO_ENVELOPE_FIELDS, "one argument per field");
    hv_arg_val_t args[SYNTHIO_ENVELOPE_FIELDS];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, SYNTHIO_ENVELOPE_FIELDS, allowed, args);
    hv_obj_t items[SYNTHIO_ENVELOPE_FIELDS];
    for (size_t i = 0; i < SYNTHIO_ENVELOPE_FIELDS; i++) {
        // A null object means the argument was omitted. Passed objects are kept as they are, so an
        // integer 1 stays an integer in the tuple.
        items[i] = args[i].u_obj == HV_OBJ_NULL ? hv_obj_new_float(defaults[i]) : args[i].u_obj;
        // The first three fields are times with only a lower limit of 0; the last two are levels
        // limited to 0..1. So 2.5 is accepted as attack_time but refused as attack_level.
        if (i < 3) {
            hv_arg_validate_obj_float_non_negative(items[i], 0, envelope_fields[i]);
        } else {
            hv_arg_validate_obj_float_range(items[i], 0, 1, envelope_fields[i]);
        }
    }
    hv_obj_tuple_t *t = (hv_obj_tuple_t *)HV_OBJ_TO_PTR(hv_obj_new_tuple(SYNTHIO_ENVELOPE_FIELDS, items));
    // Only the type pointer changes. The memory layout stays that of a tuple, which the inherited
    // slots rely on.
    t->base.type = type;
    return HV_OBJ_FROM_PTR(t);
}

// Prints in constructor form, such as Envelope(attack_time=1, decay_time=2, ...), with each value
// shown by its repr.
void envelope_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)kind;
    const hv_obj_tuple_t *t = (const hv_obj_tuple_t *)HV_OBJ_TO_PTR(self_in);
    hv_printf(print, "%q(", HV_QSTR_Envelope);
    for (size_t i = 0; i < SYNTHIO_ENVELOPE_FIELDS; i++) {
        hv_printf(print, i == 0 ? "%q=" : ", %q=", envelope_fields[i]);
        hv_obj_print_helper(print, t->items[i], PRINT_REPR);
    }
    hv_print_str(print, ")");
}

// Fields load by name; count and index come from the tuple type.
void envelope_attr(hv_obj_t self_in, qstr attr, hv_obj_t *dest) {
    if (dest[0] != HV_OBJ_NULL) {
        return;  // read-only, like any tuple
    }
    const hv_obj_tuple_t *t = (const hv_obj_tuple_t *)HV_OBJ_TO_PTR(self_in);
    for (size_t i = 0; i < SYNTHIO_ENVELOPE_FIELDS; i++) {
        if (envelope_fields[i] == attr) {
            dest[0] = t->items[i];
            return;
        }
    }
    // Reached only when no field has the name. A name the tuple type lacks too leaves dest
    // untouched, which is how the lookup reports that there is no such attribute.
    hv_obj_dict_t *locals = HV_OBJ_TYPE_GET_SLOT(&hv_type_tuple, locals_dict);
    hv_map_elem_t *elem = hv_map_lookup(&locals->map, hv_obj_new_qstr(attr), HV_MAP_LOOKUP);
    if (elem != nullptr) {
        // Binds the method found to this envelope, so count and index work on its five items.
        hv_convert_member_lookup(self_in, &hv_type_tuple, elem->value, dest);
    }
}

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(synthio_envelope_type_obj, HV_QSTR_Envelope, TYPEFLAG_EQ_ACROSS_TYPES, make_new,
    envelope_make_new, print, envelope_print, unary_op, hv_obj_tuple_unary_op, binary_op, hv_obj_tuple_binary_op, attr,
    envelope_attr, subscr, hv_obj_tuple_subscr, iter, hv_obj_tuple_getiter, parent, &hv_type_tuple);
