// synthio.Math(operation, a, b=0, c=1) and synthio.MathOperation, whose members are callable as
// MathOperation.X(a, b=0, c=1), making a Math of that operation.
#include "shared-bindings/synthio/Math.h"

#include "py/argcheck.h"
#include "py/runtime.h"
#include "shared-bindings/synthio/block_property.h"

namespace {

// Provides Math, a block that combines three inputs by a chosen operation, and MathOperation,
// whose members name the operations. A Math can be made by its constructor or by calling a member;
// both paths parse their arguments and meet in math_new, which fills the object. The arithmetic is
// not done here but in the tick function named by the protocol. The value property returns the
// last stored result, so a change to an input or to the operation shows only after the next tick.
synthio_math_obj_t *self_of(hv_obj_t self_in) { return (synthio_math_obj_t *)HV_OBJ_TO_PTR(self_in); }

// The new Math takes the current tick, so it reads as 0.0 until the next one.
hv_obj_t math_new(synthio_math_operation_t operation, hv_obj_t a, hv_obj_t b, hv_obj_t c) {
    // The type is fixed here and not taken from the caller, because a call on a MathOperation
    // member has no Math type to pass along.
    synthio_math_obj_t *self = hv_obj_malloc(synthio_math_obj_t, &synthio_math_type);
    self->operation = operation;
    // The order of the slots is a, b, c, and the properties below rely on the same indexes.
    synthio_block_assign_slot(a, &self->inputs[0], HV_QSTR_a);
    synthio_block_assign_slot(b, &self->inputs[1], HV_QSTR_b);
    synthio_block_assign_slot(c, &self->inputs[2], HV_QSTR_c);
    self->base.last_tick = synthio_global_tick;
    self->base.value = 0;
    return HV_OBJ_FROM_PTR(self);
}

// These positions belong to abc_args, where a is argument 0. The constructor has a local enum with
// the same names that hides this one, and there a is argument 1 because the operation comes first.
// Code moved between the two functions would silently pick the neighbouring argument.
enum { ARG_a, ARG_b, ARG_c };
// Used when a member is called. The defaults for b and c are repeated in the constructor's own
// table, and both must be changed together to keep the two ways of making a Math equal.
const hv_arg_t abc_args[] = {
    {HV_QSTR_a, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
    {HV_QSTR_b, HV_ARG_OBJ, {.u_obj = HV_OBJ_NEW_SMALL_INT(0)}},
    {HV_QSTR_c, HV_ARG_OBJ, {.u_obj = HV_OBJ_NEW_SMALL_INT(1)}},
};

// Takes the operation as its first argument and the inputs after it. The type parameter is left
// unnamed because math_new supplies the type.
hv_obj_t math_make_new(const hv_obj_type_t *, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    enum { ARG_operation, ARG_a, ARG_b, ARG_c };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_operation, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_a, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_b, HV_ARG_OBJ, {.u_obj = HV_OBJ_NEW_SMALL_INT(0)}},
        {HV_QSTR_c, HV_ARG_OBJ, {.u_obj = HV_OBJ_NEW_SMALL_INT(1)}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    // Converted before math_new allocates, so a value that is not a MathOperation member raises
    // before any object exists.
    int operation = ondrel_enum_value(&synthio_math_operation_type, args[ARG_operation].u_obj, HV_QSTR_operation);
    return math_new((synthio_math_operation_t)operation, args[ARG_a].u_obj, args[ARG_b].u_obj, args[ARG_c].u_obj);
}

// Each line ties a Python name to one element of the inputs array and creates the property object
// used in the table below.
SYNTHIO_BLOCK_PROPERTY(synthio_math_obj_t, a, self->inputs[0])
SYNTHIO_BLOCK_PROPERTY(synthio_math_obj_t, b, self->inputs[1])
SYNTHIO_BLOCK_PROPERTY(synthio_math_obj_t, c, self->inputs[2])

hv_obj_t get_operation(hv_obj_t self_in) {
    // The object stores only the number, so reading the property looks up the matching member
    // again.
    return ondrel_enum_find(&synthio_math_operation_type, (int)self_of(self_in)->operation);
}
HV_DEFINE_CONST_FUN_OBJ_1(get_operation_obj, get_operation);
hv_obj_t set_operation(hv_obj_t self_in, hv_obj_t value) {
    // The conversion finishes before the assignment, so a wrong value raises and leaves the old
    // operation in force. The stored value is not recomputed here.
    self_of(self_in)->operation =
        (synthio_math_operation_t)ondrel_enum_value(&synthio_math_operation_type, value, HV_QSTR_operation);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_operation_obj, set_operation);
const hv_obj_property_t operation_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_operation_obj), HV_ROM_PTR(&set_operation_obj), hv_const_none}};

// Returns the cached result without ticking the block, so reading it has no effect on the sound or
// on other blocks.
hv_obj_t get_value(hv_obj_t self_in) { return hv_obj_new_float(self_of(self_in)->base.value); }
HV_DEFINE_CONST_FUN_OBJ_1(get_value_obj, get_value);
const hv_obj_property_t value_obj = {{&hv_type_property}, {HV_ROM_PTR(&get_value_obj), hv_const_none, hv_const_none}};

const hv_rom_map_elem_t math_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_a), HV_ROM_PTR(&a_obj)},
    {HV_ROM_QSTR(HV_QSTR_b), HV_ROM_PTR(&b_obj)},
    {HV_ROM_QSTR(HV_QSTR_c), HV_ROM_PTR(&c_obj)},
    {HV_ROM_QSTR(HV_QSTR_operation), HV_ROM_PTR(&operation_obj)},
    {HV_ROM_QSTR(HV_QSTR_value), HV_ROM_PTR(&value_obj)},
};
HV_DEFINE_CONST_DICT(math_locals_dict, math_locals_table);

// Carries the same tag as the LFO's protocol, so a Math can feed an LFO, another Math or a Biquad
// through the same slots.
const synthio_block_proto_t math_proto = {HV_QSTR_synthio_block, common_hal_synthio_math_tick};

// ---- MathOperation ----

void operation_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    ondrel_enum_obj_print_helper(HV_QSTR_synthio, print, self_in, kind);
}

// Makes a Math from a call on a member: MathOperation.SUM(1, 2) gives the same as
// Math(MathOperation.SUM, 1, 2), with a = 1, b = 2 and c left at its default of 1.
hv_obj_t operation_call(hv_obj_t self_in, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    hv_arg_val_t args[HV_ARRAY_SIZE(abc_args)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(abc_args), abc_args, args);
    // self is the constant member that was called, so the operation is read directly from it and
    // needs no check.
    synthio_math_operation_t operation = (synthio_math_operation_t)((const ondrel_enum_obj_t *)self_in)->value;
    return math_new(operation, args[ARG_a].u_obj, args[ARG_b].u_obj, args[ARG_c].u_obj);
}

// In Python order.
const ondrel_enum_obj_t operation_members[] = {
    {{&synthio_math_operation_type}, (int16_t)synthio_math_operation_t::SUM, HV_QSTR_SUM},
    {{&synthio_math_operation_type}, (int16_t)synthio_math_operation_t::ADD_SUB, HV_QSTR_ADD_SUB},
    {{&synthio_math_operation_type}, (int16_t)synthio_math_operation_t::PRODUCT, HV_QSTR_PRODUCT},
    {{&synthio_math_operation_type}, (int16_t)synthio_math_operation_t::MUL_DIV, HV_QSTR_MUL_DIV},
    {{&synthio_math_operation_type}, (int16_t)synthio_math_operation_t::SCALE_OFFSET, HV_QSTR_SCALE_OFFSET},
    {{&synthio_math_operation_type}, (int16_t)synthio_math_operation_t::OFFSET_SCALE, HV_QSTR_OFFSET_SCALE},
    {{&synthio_math_operation_type}, (int16_t)synthio_math_operation_t::LERP, HV_QSTR_LERP},
    {{&synthio_math_operation_type}, (int16_t)synthio_math_operation_t::CONSTRAINED_LERP, HV_QSTR_CONSTRAINED_LERP},
    {{&synthio_math_operation_type}, (int16_t)synthio_math_operation_t::DIV_ADD, HV_QSTR_DIV_ADD},
    {{&synthio_math_operation_type}, (int16_t)synthio_math_operation_t::ADD_DIV, HV_QSTR_ADD_DIV},
    {{&synthio_math_operation_type}, (int16_t)synthio_math_operation_t::MID, HV_QSTR_MID},
    {{&synthio_math_operation_type}, (int16_t)synthio_math_operation_t::MAX, HV_QSTR_MAX},
    {{&synthio_math_operation_type}, (int16_t)synthio_math_operation_t::MIN, HV_QSTR_MIN},
    {{&synthio_math_operation_type}, (int16_t)synthio_math_operation_t::ABS, HV_QSTR_ABS},
};
// The 14 entries point into operation_members by position, 0 to 13. A new member needs its line in
// both tables, and one inserted in the middle shifts the indexes after it.
const hv_rom_map_elem_t operation_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_SUM), HV_ROM_PTR(&operation_members[0])},
    {HV_ROM_QSTR(HV_QSTR_ADD_SUB), HV_ROM_PTR(&operation_members[1])},
    {HV_ROM_QSTR(HV_QSTR_PRODUCT), HV_ROM_PTR(&operation_members[2])},
    {HV_ROM_QSTR(HV_QSTR_MUL_DIV), HV_ROM_PTR(&operation_members[3])},
    {HV_ROM_QSTR(HV_QSTR_SCALE_OFFSET), HV_ROM_PTR(&operation_members[4])},
    {HV_ROM_QSTR(HV_QSTR_OFFSET_SCALE), HV_ROM_PTR(&operation_members[5])},
    {HV_ROM_QSTR(HV_QSTR_LERP), HV_ROM_PTR(&operation_members[6])},
    {HV_ROM_QSTR(HV_QSTR_CONSTRAINED_LERP), HV_ROM_PTR(&operation_members[7])},
    {HV_ROM_QSTR(HV_QSTR_DIV_ADD), HV_ROM_PTR(&operation_members[8])},
    {HV_ROM_QSTR(HV_QSTR_ADD_DIV), HV_ROM_PTR(&operation_members[9])},
    {HV_ROM_QSTR(HV_QSTR_MID), HV_ROM_PTR(&operation_members[10])},
    {HV_ROM_QSTR(HV_QSTR_MAX), HV_ROM_PTR(&operation_members[11])},
    {HV_ROM_QSTR(HV_QSTR_MIN), HV_ROM_PTR(&operation_members[12])},
    {HV_ROM_QSTR(HV_QSTR_ABS), HV_ROM_PTR(&operation_members[13])},
};
HV_DEFINE_CONST_DICT(operation_locals_dict, operation_locals_table);

}  // namespace

// The call slot belongs to the enumeration's type, which is what makes each member callable. There
// is no make_new slot, so calling MathOperation itself creates no member.
HV_DEFINE_CONST_OBJ_TYPE(synthio_math_operation_type, HV_QSTR_MathOperation, 0, print, operation_print, call,
    operation_call, locals_dict, &operation_locals_dict);

// The protocol slot supplies the tick function; the locals dictionary supplies the properties that
// programs read and write.
HV_DEFINE_CONST_OBJ_TYPE(synthio_math_type, HV_QSTR_Math, TYPEFLAG_SPECIAL_ACCESSORS, make_new, math_make_new, protocol,
    &math_proto, locals_dict, &math_locals_dict);
