// digitalio.DigitalInOut: one pin as an input (with an optional pull) or an output (push-pull or open
// drain). The direction decides which properties may be used.
#include "shared-bindings/digitalio/DigitalInOut.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "supervisor/port.h"

namespace {
digitalio_digitalinout_obj_t *usable(hv_obj_t self_in) {
    digitalio_digitalinout_obj_t *self = (digitalio_digitalinout_obj_t *)HV_OBJ_TO_PTR(self_in);
    if (common_hal_digitalio_digitalinout_deinited(self)) raise_deinited_error();
    return self;
}

void raise_if_failed(digitalinout_result_t result) {
    if (result == DIGITALINOUT_PIN_BUSY) hv_raise_ValueError_varg(HV_ERROR_TEXT("%q in use"), HV_QSTR_Pin);
    if (result == DIGITALINOUT_INVALID_PULL) hv_arg_error_invalid(HV_QSTR_pull);
}

// Open drain only for DriveMode.OPEN_DRAIN; any other object means push-pull.
digitalio_drive_mode_t drive_mode_from_obj(hv_obj_t obj) {
    if (hv_obj_is_type(obj, &digitalio_drive_mode_type)
        && ((const ondrel_enum_obj_t *)HV_OBJ_TO_PTR(obj))->value == DRIVE_MODE_OPEN_DRAIN) {
        return DRIVE_MODE_OPEN_DRAIN;
    }
    return DRIVE_MODE_PUSH_PULL;
}

// Pull.UP, Pull.DOWN or None; anything else is a TypeError naming "pull".
digitalio_pull_t pull_from_obj(hv_obj_t obj) {
    hv_arg_validate_type_or_none(obj, &digitalio_pull_type, HV_QSTR_pull);
    if (obj == hv_const_none) return PULL_NONE;
    return (digitalio_pull_t)((const ondrel_enum_obj_t *)HV_OBJ_TO_PTR(obj))->value;
}

hv_obj_t digitalinout_make_new(const hv_obj_type_t *, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_arg_check_num(n_args, n_kw, 1, 1, false);
    const mcu_pin_obj_t *pin = validate_obj_is_free_pin(args[0], HV_QSTR_pin);
    digitalio_digitalinout_obj_t *self = hv_obj_malloc(digitalio_digitalinout_obj_t, &digitalio_digitalinout_type);
    // A port that is not ready has been logged; the object is still made, as on the board.
    common_hal_digitalio_digitalinout_construct(self, pin);
    return HV_OBJ_FROM_PTR(self);
}

hv_obj_t digitalinout_deinit(hv_obj_t self_in) {
    common_hal_digitalio_digitalinout_deinit((digitalio_digitalinout_obj_t *)HV_OBJ_TO_PTR(self_in));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(digitalinout_deinit_obj, digitalinout_deinit);

hv_obj_t digitalinout_enter(hv_obj_t self_in) {
    usable(self_in);
    return self_in;
}
HV_DEFINE_CONST_FUN_OBJ_1(digitalinout_enter_obj, digitalinout_enter);

hv_obj_t digitalinout_exit(size_t, const hv_obj_t *args) { return digitalinout_deinit(args[0]); }
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(digitalinout_exit_obj, 4, 4, digitalinout_exit);

hv_obj_t digitalinout_switch_to_output(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) {
    enum { ARG_value, ARG_drive_mode };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_value, HV_ARG_BOOL, {.u_bool = false}},
        {HV_QSTR_drive_mode, HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
    };
    digitalio_digitalinout_obj_t *self = usable(args[0]);
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args - 1, args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, vals);
    raise_if_failed(common_hal_digitalio_digitalinout_switch_to_output(
        self, vals[ARG_value].u_bool, drive_mode_from_obj(vals[ARG_drive_mode].u_obj)));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(digitalinout_switch_to_output_obj, 1, digitalinout_switch_to_output);

hv_obj_t digitalinout_switch_to_input(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) {
    enum { ARG_pull };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_pull, HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
    };
    digitalio_digitalinout_obj_t *self = usable(args[0]);
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args - 1, args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, vals);
    raise_if_failed(common_hal_digitalio_digitalinout_switch_to_input(self, pull_from_obj(vals[ARG_pull].u_obj)));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(digitalinout_switch_to_input_obj, 1, digitalinout_switch_to_input);

hv_obj_t digitalinout_get_direction(hv_obj_t self_in) {
    digitalio_digitalinout_obj_t *self = usable(self_in);
    return ondrel_enum_find(&digitalio_direction_type, common_hal_digitalio_digitalinout_get_direction(self));
}
HV_DEFINE_CONST_FUN_OBJ_1(digitalinout_get_direction_obj, digitalinout_get_direction);

hv_obj_t digitalinout_set_direction(hv_obj_t self_in, hv_obj_t value) {
    digitalio_digitalinout_obj_t *self = usable(self_in);
    if (!hv_obj_is_type(value, &digitalio_direction_type)) hv_arg_error_invalid(HV_QSTR_direction);
    if (((const ondrel_enum_obj_t *)HV_OBJ_TO_PTR(value))->value == DIRECTION_INPUT) {
        raise_if_failed(common_hal_digitalio_digitalinout_switch_to_input(self, PULL_NONE));
    } else {
        raise_if_failed(common_hal_digitalio_digitalinout_switch_to_output(self, false, DRIVE_MODE_PUSH_PULL));
    }
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(digitalinout_set_direction_obj, digitalinout_set_direction);

hv_obj_t digitalinout_get_value(hv_obj_t self_in) {
    return hv_obj_new_bool(common_hal_digitalio_digitalinout_get_value(usable(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(digitalinout_get_value_obj, digitalinout_get_value);

hv_obj_t digitalinout_set_value(hv_obj_t self_in, hv_obj_t value) {
    digitalio_digitalinout_obj_t *self = usable(self_in);
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_INPUT) {
        hv_raise_AttributeError(HV_ERROR_TEXT("Cannot set value when direction is input."));
    }
    common_hal_digitalio_digitalinout_set_value(self, hv_obj_is_true(value));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(digitalinout_set_value_obj, digitalinout_set_value);

digitalio_digitalinout_obj_t *usable_as_output(hv_obj_t self_in) {
    digitalio_digitalinout_obj_t *self = usable(self_in);
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_INPUT) {
        hv_raise_AttributeError(HV_ERROR_TEXT("Drive mode not used when direction is input."));
    }
    return self;
}

hv_obj_t digitalinout_get_drive_mode(hv_obj_t self_in) {
    digitalio_digitalinout_obj_t *self = usable_as_output(self_in);
    return ondrel_enum_find(&digitalio_drive_mode_type, common_hal_digitalio_digitalinout_get_drive_mode(self));
}
HV_DEFINE_CONST_FUN_OBJ_1(digitalinout_get_drive_mode_obj, digitalinout_get_drive_mode);

hv_obj_t digitalinout_set_drive_mode(hv_obj_t self_in, hv_obj_t value) {
    digitalio_digitalinout_obj_t *self = usable_as_output(self_in);
    raise_if_failed(common_hal_digitalio_digitalinout_set_drive_mode(self, drive_mode_from_obj(value)));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(digitalinout_set_drive_mode_obj, digitalinout_set_drive_mode);

digitalio_digitalinout_obj_t *usable_as_input(hv_obj_t self_in) {
    digitalio_digitalinout_obj_t *self = usable(self_in);
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_OUTPUT) {
        hv_raise_AttributeError(HV_ERROR_TEXT("Pull not used when direction is output."));
    }
    return self;
}

hv_obj_t digitalinout_get_pull(hv_obj_t self_in) {
    return digitalio_pull_to_obj(common_hal_digitalio_digitalinout_get_pull(usable_as_input(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(digitalinout_get_pull_obj, digitalinout_get_pull);

hv_obj_t digitalinout_set_pull(hv_obj_t self_in, hv_obj_t value) {
    digitalio_digitalinout_obj_t *self = usable_as_input(self_in);
    raise_if_failed(common_hal_digitalio_digitalinout_set_pull(self, pull_from_obj(value)));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(digitalinout_set_pull_obj, digitalinout_set_pull);

#define HV_READ_WRITE_PROPERTY(name) \
    const hv_obj_property_t digitalinout_##name##_obj = {{&hv_type_property}, \
        {HV_ROM_PTR(&digitalinout_get_##name##_obj), HV_ROM_PTR(&digitalinout_set_##name##_obj), hv_const_none}};
HV_READ_WRITE_PROPERTY(direction)
HV_READ_WRITE_PROPERTY(value)
HV_READ_WRITE_PROPERTY(drive_mode)
HV_READ_WRITE_PROPERTY(pull)
#undef HV_READ_WRITE_PROPERTY

const hv_rom_map_elem_t digitalinout_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_deinit), HV_ROM_PTR(&digitalinout_deinit_obj)},
    {HV_ROM_QSTR(HV_QSTR___enter__), HV_ROM_PTR(&digitalinout_enter_obj)},
    {HV_ROM_QSTR(HV_QSTR___exit__), HV_ROM_PTR(&digitalinout_exit_obj)},
    {HV_ROM_QSTR(HV_QSTR_switch_to_output), HV_ROM_PTR(&digitalinout_switch_to_output_obj)},
    {HV_ROM_QSTR(HV_QSTR_switch_to_input), HV_ROM_PTR(&digitalinout_switch_to_input_obj)},
    {HV_ROM_QSTR(HV_QSTR_direction), HV_ROM_PTR(&digitalinout_direction_obj)},
    {HV_ROM_QSTR(HV_QSTR_value), HV_ROM_PTR(&digitalinout_value_obj)},
    {HV_ROM_QSTR(HV_QSTR_drive_mode), HV_ROM_PTR(&digitalinout_drive_mode_obj)},
    {HV_ROM_QSTR(HV_QSTR_pull), HV_ROM_PTR(&digitalinout_pull_obj)},
};
HV_DEFINE_CONST_DICT(digitalinout_locals_dict, digitalinout_locals_table);
}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(digitalio_digitalinout_type, HV_QSTR_DigitalInOut, TYPEFLAG_SPECIAL_ACCESSORS, make_new,
    digitalinout_make_new, locals_dict, &digitalinout_locals_dict);

hv_obj_t digitalinout_protocol_from_pin(
    hv_obj_t obj, qstr arg_name, bool allow_none, bool use_port_allocation, bool *owns_pin) {
    if (obj == hv_const_none && allow_none) return hv_const_none;
    if (!hv_obj_is_type(obj, &mcu_pin_type)) {
        hv_raise_TypeError_varg(
            HV_ERROR_TEXT("'%q' object does not support '%q'"), (qstr)hv_obj_get_type(obj)->name, HV_QSTR_DigitalInOut);
    }
    const mcu_pin_obj_t *pin = validate_obj_is_free_pin(obj, arg_name);
    digitalio_digitalinout_obj_t *self;
    if (use_port_allocation) {
        self = (digitalio_digitalinout_obj_t *)port_malloc(sizeof(digitalio_digitalinout_obj_t), false);
        if (self == nullptr) hv_raise_ValueError_varg(HV_ERROR_TEXT("%q init failed"), arg_name);
        self->base.type = &digitalio_digitalinout_type;
    } else {
        self = hv_obj_malloc(digitalio_digitalinout_obj_t, &digitalio_digitalinout_type);
    }
    if (common_hal_digitalio_digitalinout_construct(self, pin) != DIGITALINOUT_OK) {
        if (use_port_allocation) port_free(self);
        hv_raise_ValueError_varg(HV_ERROR_TEXT("%q init failed"), arg_name);
    }
    *owns_pin = true;
    return HV_OBJ_FROM_PTR(self);
}
