// Property definitions shared by the types whose parameters are block inputs (and their flags).
// SYNTHIO_BLOCK_PROPERTY defines the read/write property `name` of a block-input slot: `type_t` is the
// record, `slot` the slot's expression on a record pointer `self`. The setter stores through
// synthio_block_assign_slot, so its error names the property.
#pragma once

#include "py/objfun.h"
#include "py/objtype.h"
#include "shared-module/synthio/block.h"

#define SYNTHIO_BLOCK_PROPERTY(type_t, name, slot) \
    hv_obj_t get_##name(hv_obj_t self_in) { \
        type_t *self = (type_t *)HV_OBJ_TO_PTR(self_in); \
        return (slot).obj; \
    } \
    HV_DEFINE_CONST_FUN_OBJ_1(get_##name##_obj, get_##name); \
    hv_obj_t set_##name(hv_obj_t self_in, hv_obj_t value) { \
        type_t *self = (type_t *)HV_OBJ_TO_PTR(self_in); \
        synthio_block_assign_slot(value, &(slot), HV_QSTR_##name); \
        return hv_const_none; \
    } \
    HV_DEFINE_CONST_FUN_OBJ_2(set_##name##_obj, set_##name); \
    const hv_obj_property_t name##_obj = { \
        {&hv_type_property}, {HV_ROM_PTR(&get_##name##_obj), HV_ROM_PTR(&set_##name##_obj), hv_const_none}};

// Defines the read/write property `name` of a bool `field`: it reads as a bool and stores the truth value of
// what is assigned.
#define SYNTHIO_BOOL_PROPERTY(type_t, name, field) \
    hv_obj_t get_##name(hv_obj_t self_in) { return hv_obj_new_bool(((type_t *)HV_OBJ_TO_PTR(self_in))->field); } \
    HV_DEFINE_CONST_FUN_OBJ_1(get_##name##_obj, get_##name); \
    hv_obj_t set_##name(hv_obj_t self_in, hv_obj_t value) { \
        ((type_t *)HV_OBJ_TO_PTR(self_in))->field = hv_obj_is_true(value); \
        return hv_const_none; \
    } \
    HV_DEFINE_CONST_FUN_OBJ_2(set_##name##_obj, set_##name); \
    const hv_obj_property_t name##_obj = { \
        {&hv_type_property}, {HV_ROM_PTR(&get_##name##_obj), HV_ROM_PTR(&set_##name##_obj), hv_const_none}};
