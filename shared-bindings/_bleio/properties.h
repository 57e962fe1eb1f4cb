// Property objects of the _bleio types: a getter, and for writable ones a setter.
#pragma once

#include "py/objfun.h"
#include "py/objtype.h"

#define BLEIO_READONLY_PROPERTY(name, getter) \
    HV_DEFINE_CONST_FUN_OBJ_1(name##_get_obj, getter); \
    const hv_obj_property_t name##_obj = { \
        {&hv_type_property}, {HV_ROM_PTR(&name##_get_obj), hv_const_none, hv_const_none}}

#define BLEIO_PROPERTY(name, getter, setter) \
    HV_DEFINE_CONST_FUN_OBJ_1(name##_get_obj, getter); \
    HV_DEFINE_CONST_FUN_OBJ_2(name##_set_obj, setter); \
    const hv_obj_property_t name##_obj = { \
        {&hv_type_property}, {HV_ROM_PTR(&name##_get_obj), HV_ROM_PTR(&name##_set_obj), hv_const_none}}
