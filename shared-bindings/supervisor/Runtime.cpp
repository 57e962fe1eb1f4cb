// supervisor.runtime: read-only facts about the running program and the few switches it may flip.
#include "shared-bindings/supervisor/__init__.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/reload.h"
#include "supervisor/serial.h"
#include "supervisor/shared/status_leds.h"
#include "supervisor/usb.h"

namespace {

// Exposes supervisor.runtime as an object whose attributes are properties backed by C++ functions.
// The first macro pastes a name into a getter and its function object, and the property macros
// further down pair those function objects with setters where writing is allowed. The locals table
// then binds each attribute name to its property. No getter or setter uses self, because the state
// lives in the supervisor and displayio functions they call. The pasted names tie the pieces
// together, so a getter or setter must be defined before the property that names it.
#define RUNTIME_GETTER(name, body) \
    hv_obj_t runtime_get_##name(hv_obj_t self) { \
        (void)self; \
        body \
    } \
    HV_DEFINE_CONST_FUN_OBJ_1(runtime_get_##name##_obj, runtime_get_##name);

// Each body has to return or raise by itself, since the macro adds no return after it.
// ble_workflow is a constant False and safe_mode_reason raises on every read.
RUNTIME_GETTER(usb_connected, return hv_obj_new_bool(usb_connected());)
RUNTIME_GETTER(serial_connected, return hv_obj_new_bool(serial_connected());)
RUNTIME_GETTER(serial_bytes_available, return hv_obj_new_int_from_uint(serial_bytes_available());)
RUNTIME_GETTER(run_reason, return supervisor_run_reason_obj();)
RUNTIME_GETTER(safe_mode_reason, hv_raise_NotImplementedError(nullptr);)
RUNTIME_GETTER(autoreload, return hv_obj_new_bool(autoreload_is_enabled());)
RUNTIME_GETTER(ble_workflow, return hv_const_false;)
RUNTIME_GETTER(rgb_status_brightness, return HV_OBJ_NEW_SMALL_INT(get_status_brightness());)
RUNTIME_GETTER(display, return common_hal_displayio_get_primary_display();)

hv_obj_t runtime_set_autoreload(hv_obj_t self, hv_obj_t value) {
    (void)self;
    // Truth testing accepts any object, so 0, None and an empty string turn reloading off just as
    // False does.
    if (hv_obj_is_true(value)) {
        autoreload_enable();
    } else {
        autoreload_disable();
    }
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(runtime_set_autoreload_obj, runtime_set_autoreload);

// Raises whatever the value is, even False, which is what the getter reports.
hv_obj_t runtime_set_ble_workflow(hv_obj_t self, hv_obj_t value) {
    (void)self;
    (void)value;
    hv_raise_NotImplementedError(nullptr);
}
HV_DEFINE_CONST_FUN_OBJ_2(runtime_set_ble_workflow_obj, runtime_set_ble_workflow);

hv_obj_t runtime_set_rgb_status_brightness(hv_obj_t self, hv_obj_t value) {
    (void)self;
    // The range check comes before the narrowing: 256 cast straight to uint8_t would become 0 and
    // turn the light dark.
    hv_int_t level = hv_arg_validate_int_range(hv_obj_get_int(value), 0, 255, HV_QSTR_brightness);
    set_status_brightness((uint8_t)level);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(runtime_set_rgb_status_brightness_obj, runtime_set_rgb_status_brightness);

// Only the display in the display slot, or None, can be the primary display.
hv_obj_t runtime_set_display(hv_obj_t self, hv_obj_t value) {
    (void)self;
    // The value is handed on as it came, with no test in this binding.
    common_hal_displayio_set_primary_display(value);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(runtime_set_display_obj, runtime_set_display);

// The three slots are getter, setter and deleter. None in the setter slot is what makes the
// attribute read-only.
#define RO_PROPERTY(name) \
    const hv_obj_property_t runtime_##name##_obj = { \
        {&hv_type_property}, {HV_ROM_PTR(&runtime_get_##name##_obj), hv_const_none, hv_const_none}};
#define RW_PROPERTY(name) \
    const hv_obj_property_t runtime_##name##_obj = {{&hv_type_property}, \
        {HV_ROM_PTR(&runtime_get_##name##_obj), HV_ROM_PTR(&runtime_set_##name##_obj), hv_const_none}};

RO_PROPERTY(usb_connected)
RO_PROPERTY(serial_connected)
RO_PROPERTY(serial_bytes_available)
RO_PROPERTY(run_reason)
RO_PROPERTY(safe_mode_reason)
RW_PROPERTY(autoreload)
RW_PROPERTY(ble_workflow)
RW_PROPERTY(rgb_status_brightness)
RW_PROPERTY(display)

const hv_rom_map_elem_t runtime_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_usb_connected), HV_ROM_PTR(&runtime_usb_connected_obj)},
    {HV_ROM_QSTR(HV_QSTR_serial_connected), HV_ROM_PTR(&runtime_serial_connected_obj)},
    {HV_ROM_QSTR(HV_QSTR_serial_bytes_available), HV_ROM_PTR(&runtime_serial_bytes_available_obj)},
    {HV_ROM_QSTR(HV_QSTR_run_reason), HV_ROM_PTR(&runtime_run_reason_obj)},
    {HV_ROM_QSTR(HV_QSTR_safe_mode_reason), HV_ROM_PTR(&runtime_safe_mode_reason_obj)},
    {HV_ROM_QSTR(HV_QSTR_autoreload), HV_ROM_PTR(&runtime_autoreload_obj)},
    {HV_ROM_QSTR(HV_QSTR_ble_workflow), HV_ROM_PTR(&runtime_ble_workflow_obj)},
    {HV_ROM_QSTR(HV_QSTR_rgb_status_brightness), HV_ROM_PTR(&runtime_rgb_status_brightness_obj)},
    {HV_ROM_QSTR(HV_QSTR_display), HV_ROM_PTR(&runtime_display_obj)},
};
HV_DEFINE_CONST_DICT(runtime_locals_dict, runtime_locals_table);

}  // namespace

// No make_new slot is given, so programs use the constant object below and do not construct their
// own.
HV_DEFINE_CONST_OBJ_TYPE(
    supervisor_runtime_type, HV_QSTR_Runtime, TYPEFLAG_SPECIAL_ACCESSORS, locals_dict, &runtime_locals_dict);

// The type pointer is the whole object, so it can be constant even though some of its properties
// can be written.
const hv_obj_base_t supervisor_runtime_obj = {&supervisor_runtime_type};
