// displayio.Group: members as a sequence (append, insert, index, pop, remove, sort, subscription), hiding,
// scale and position. Every member works on the native group of a Group or of a Python subclass.
#include "shared-bindings/displayio/Group.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objlist.h"
#include "py/objslice.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/displayio/Group.h"

namespace {

// Presents a list of layers as a Python sequence and passes each change to the shared-module group
// code. Python subclasses are supported, so each method first resolves its receiver here to the
// native group, and a receiver without one raises ValueError. Indexes then go through one common
// normalising step, and adding, removing and replacing end in the shared insert, pop and set
// routines. Sorting is the exception, as it works directly on the group's member list.
displayio_group_t *native(hv_obj_t self_in) {
    hv_obj_t n = hv_obj_cast_to_native_base(self_in, HV_OBJ_FROM_PTR(&displayio_group_type));
    if (n == HV_OBJ_NULL) {
        hv_raise_ValueError_varg(HV_ERROR_TEXT("Must be a %q subclass."), HV_QSTR_Group);
    }
    // Runs before the pointer is used, to stop a subclass instance whose native part has not been
    // set up yet.
    hv_obj_assert_native_inited(n);
    return (displayio_group_t *)HV_OBJ_TO_PTR(n);
}

size_t normalised_index(displayio_group_t *self, hv_obj_t index) {
    // Negative indexes count from the end: in a group of 4 members, -1 becomes 3. The final false
    // rules out slice-style handling, where an index past the end would be clamped.
    return hv_get_index(&displayio_group_type, common_hal_displayio_group_get_len(self), index, false);
}

hv_obj_t group_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    enum { ARG_scale, ARG_x, ARG_y };
    // All three arguments are keyword-only and optional; the defaults give an unscaled group at
    // the origin.
    static const hv_arg_t allowed[] = {
        {HV_QSTR_scale, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 1}},
        {HV_QSTR_x, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
        {HV_QSTR_y, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    // A scale of 0 or below is refused, which also makes the cast to uint32_t below lossless.
    hv_int_t scale = hv_arg_validate_int_range(args[ARG_scale].u_int, 1, 32767, HV_QSTR_scale);
    displayio_group_t *self = hv_obj_malloc(displayio_group_t, type);
    common_hal_displayio_group_construct(self, (uint32_t)scale, args[ARG_x].u_int, args[ARG_y].u_int);
    return HV_OBJ_FROM_PTR(self);
}

hv_obj_t group_get_hidden(hv_obj_t self_in) {
    return hv_obj_new_bool(common_hal_displayio_group_get_hidden(native(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(group_get_hidden_obj, group_get_hidden);
hv_obj_t group_set_hidden(hv_obj_t self_in, hv_obj_t hidden) {
    // Any object is accepted and judged by its truth value.
    common_hal_displayio_group_set_hidden(native(self_in), hv_obj_is_true(hidden));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(group_set_hidden_obj, group_set_hidden);
const hv_obj_property_t group_hidden_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&group_get_hidden_obj), HV_ROM_PTR(&group_set_hidden_obj), hv_const_none}};

hv_obj_t group_get_scale(hv_obj_t self_in) {
    return HV_OBJ_NEW_SMALL_INT((hv_int_t)common_hal_displayio_group_get_scale(native(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(group_get_scale_obj, group_get_scale);
hv_obj_t group_set_scale(hv_obj_t self_in, hv_obj_t scale) {
    displayio_group_t *self = native(self_in);
    // Checked as a signed number first, since a negative scale cast straight to uint32_t would
    // become a huge one.
    hv_int_t s = hv_arg_validate_int_min(hv_obj_get_int(scale), 1, HV_QSTR_scale);
    common_hal_displayio_group_set_scale(self, (uint32_t)s);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(group_set_scale_obj, group_set_scale);
const hv_obj_property_t group_scale_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&group_get_scale_obj), HV_ROM_PTR(&group_set_scale_obj), hv_const_none}};

hv_obj_t group_get_x(hv_obj_t self_in) {
    return HV_OBJ_NEW_SMALL_INT(common_hal_displayio_group_get_x(native(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(group_get_x_obj, group_get_x);
hv_obj_t group_set_x(hv_obj_t self_in, hv_obj_t x) {
    common_hal_displayio_group_set_x(native(self_in), hv_obj_get_int(x));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(group_set_x_obj, group_set_x);
// The setter slot is filled, so position can be changed after construction; the empty third slot
// means it cannot be deleted.
const hv_obj_property_t group_x_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&group_get_x_obj), HV_ROM_PTR(&group_set_x_obj), hv_const_none}};

hv_obj_t group_get_y(hv_obj_t self_in) {
    return HV_OBJ_NEW_SMALL_INT(common_hal_displayio_group_get_y(native(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(group_get_y_obj, group_get_y);
hv_obj_t group_set_y(hv_obj_t self_in, hv_obj_t y) {
    common_hal_displayio_group_set_y(native(self_in), hv_obj_get_int(y));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(group_set_y_obj, group_set_y);
const hv_obj_property_t group_y_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&group_get_y_obj), HV_ROM_PTR(&group_set_y_obj), hv_const_none}};

hv_obj_t group_append(hv_obj_t self_in, hv_obj_t layer) {
    displayio_group_t *self = native(self_in);
    // Inserting at the current length puts the layer after the last member, so append and insert
    // share one native path.
    common_hal_displayio_group_insert(self, common_hal_displayio_group_get_len(self), layer);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(group_append_obj, group_append);

hv_obj_t group_insert(hv_obj_t self_in, hv_obj_t index, hv_obj_t layer) {
    displayio_group_t *self = native(self_in);
    size_t len = common_hal_displayio_group_get_len(self);
    hv_int_t i;
    // An index equal to the length names no existing member and has to be let through separately.
    // In a group of 3, index 3 appends, while -1 becomes 2 and inserts before the last member. The
    // && order matters: i is read only once the conversion has succeeded.
    size_t at = hv_obj_get_int_maybe(index, &i) && i == (hv_int_t)len ? len : normalised_index(self, index);
    common_hal_displayio_group_insert(self, at, layer);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_3(group_insert_obj, group_insert);

size_t index_of(displayio_group_t *self, hv_obj_t layer) {
    // A negative result means the layer is not in the group. It must be tested before the cast to
    // size_t, which would turn -1 into a very large index.
    hv_int_t i = common_hal_displayio_group_index(self, layer);
    if (i < 0) {
        hv_raise_ValueError(HV_ERROR_TEXT("object not in sequence"));
    }
    return (size_t)i;
}

hv_obj_t group_index(hv_obj_t self_in, hv_obj_t layer) {
    // The exception for a missing layer is raised in index_of, so this never returns a negative
    // number.
    return HV_OBJ_NEW_SMALL_INT((hv_int_t)index_of(native(self_in), layer));
}
HV_DEFINE_CONST_FUN_OBJ_2(group_index_obj, group_index);

hv_obj_t group_pop(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_i };
    // The default of -1 makes pop() without an argument take the last member.
    static const hv_arg_t allowed[] = {
        {HV_QSTR_i, HV_ARG_INT, {.u_int = -1}},
    };
    displayio_group_t *self = native(pos_args[0]);
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    // The parsed number is wrapped in an object again because normalised_index takes a Python
    // object.
    size_t index = normalised_index(self, hv_obj_new_int(args[ARG_i].u_int));
    // The removed layer is handed back to the caller, unlike in remove and in deletion by
    // subscript.
    return common_hal_displayio_group_pop(self, index);
}
HV_DEFINE_CONST_FUN_OBJ_KW(group_pop_obj, 1, group_pop);

hv_obj_t group_remove(hv_obj_t self_in, hv_obj_t layer) {
    displayio_group_t *self = native(self_in);
    // The search comes first, so a layer that is not in the group raises before the group is
    // changed.
    common_hal_displayio_group_pop(self, index_of(self, layer));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(group_remove_obj, group_remove);

// Sorts the member list in place; the order of drawing changes without a redraw being requested.
hv_obj_t group_sort(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    displayio_group_t *self = native(pos_args[0]);
    (void)n_args;
    // This is the group's own list, not a copy, so the sorted order is the group's new order.
    hv_obj_t list = HV_OBJ_FROM_PTR(self->members);
    // Keyword arguments go to the list sort unchanged; the list stands in for the usual self
    // argument.
    return hv_obj_list_sort(1, &list, kw_args);
}
HV_DEFINE_CONST_FUN_OBJ_KW(group_sort_obj, 1, group_sort);

hv_obj_t group_unary_op(hv_unary_op_t op, hv_obj_t self_in) {
    switch (op) {
        case HV_UNARY_OP_BOOL:
            // An empty group is false, as with Python's own sequences.
            return hv_obj_new_bool(common_hal_displayio_group_get_len(native(self_in)) != 0);
        case HV_UNARY_OP_LEN:
            return HV_OBJ_NEW_SMALL_INT((hv_int_t)common_hal_displayio_group_get_len(native(self_in)));
        default:
            // A null result tells the runtime that the operator is not supported.
            return HV_OBJ_NULL;
    }
}

hv_obj_t group_subscr(hv_obj_t self_in, hv_obj_t index_in, hv_obj_t value) {
    displayio_group_t *self = native(self_in);
    // Slices are refused for reading, writing and deleting alike, before the index is converted.
    if (hv_obj_is_type(index_in, &hv_type_slice)) {
        hv_raise_NotImplementedError(HV_ERROR_TEXT("Slices not supported"));
    }
    size_t index = normalised_index(self, index_in);
    // The value says which operation is meant: the sentinel is a read, null is a deletion and any
    // other object is a new layer for that position.
    if (value == HV_OBJ_SENTINEL) {
        return common_hal_displayio_group_get(self, index);
    }
    if (value == HV_OBJ_NULL) {
        // The popped layer is dropped, since a del statement has no result.
        common_hal_displayio_group_pop(self, index);
    } else {
        common_hal_displayio_group_set(self, index, value);
    }
    return hv_const_none;
}

const hv_rom_map_elem_t group_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_hidden), HV_ROM_PTR(&group_hidden_obj)},
    {HV_ROM_QSTR(HV_QSTR_scale), HV_ROM_PTR(&group_scale_obj)},
    {HV_ROM_QSTR(HV_QSTR_x), HV_ROM_PTR(&group_x_obj)},
    {HV_ROM_QSTR(HV_QSTR_y), HV_ROM_PTR(&group_y_obj)},
    {HV_ROM_QSTR(HV_QSTR_append), HV_ROM_PTR(&group_append_obj)},
    {HV_ROM_QSTR(HV_QSTR_insert), HV_ROM_PTR(&group_insert_obj)},
    {HV_ROM_QSTR(HV_QSTR_index), HV_ROM_PTR(&group_index_obj)},
    {HV_ROM_QSTR(HV_QSTR_pop), HV_ROM_PTR(&group_pop_obj)},
    {HV_ROM_QSTR(HV_QSTR_remove), HV_ROM_PTR(&group_remove_obj)},
    {HV_ROM_QSTR(HV_QSTR_sort), HV_ROM_PTR(&group_sort_obj)},
};
HV_DEFINE_CONST_DICT(group_locals_dict, group_locals_table);

}  // namespace

// Iteration uses the generic subscript iterator, so a for loop reads members through group_subscr
// one index at a time. Changing the group during a loop therefore shifts what the later steps see.
HV_DEFINE_CONST_OBJ_TYPE(displayio_group_type, HV_QSTR_Group, TYPEFLAG_SPECIAL_ACCESSORS, make_new, group_make_new,
    unary_op, group_unary_op, subscr, group_subscr, iter, hv_obj_generic_subscript_getiter, locals_dict,
    &group_locals_dict);
