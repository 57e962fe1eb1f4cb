// supervisor.status_bar: switches for where the status line is shown.
#include "shared-bindings/supervisor/__init__.h"

#include "py/objfun.h"
#include "py/objtype.h"
#include "supervisor/shared/status_bar.h"

namespace {

// Lets a program read and switch the two places where the status line can appear, the console and
// the display. Each property pairs a getter and a setter that unwrap self with self_of and pass it
// to the shared-module function that does the work. No state is kept here.
supervisor_status_bar_obj_t *self_of(hv_obj_t self_in) { return (supervisor_status_bar_obj_t *)HV_OBJ_TO_PTR(self_in); }

hv_obj_t status_bar_get_console(hv_obj_t self_in) {
    return hv_obj_new_bool(shared_module_supervisor_status_bar_get_console(self_of(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(status_bar_get_console_obj, status_bar_get_console);

hv_obj_t status_bar_set_console(hv_obj_t self_in, hv_obj_t value) {
    // The value is reduced to a bool by truth testing, so 1 or a non-empty string switches the
    // console on as True does.
    shared_module_supervisor_status_bar_set_console(self_of(self_in), hv_obj_is_true(value));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(status_bar_set_console_obj, status_bar_set_console);

hv_obj_t status_bar_get_display(hv_obj_t self_in) {
    return hv_obj_new_bool(shared_module_supervisor_status_bar_get_display(self_of(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(status_bar_get_display_obj, status_bar_get_display);

hv_obj_t status_bar_set_display(hv_obj_t self_in, hv_obj_t value) {
    shared_module_supervisor_status_bar_set_display(self_of(self_in), hv_obj_is_true(value));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(status_bar_set_display_obj, status_bar_set_display);

// Slot order is getter, setter, deleter; the None in the last slot means the attribute cannot be
// deleted.
const hv_obj_property_t status_bar_console_obj = {{&hv_type_property},
    {HV_ROM_PTR(&status_bar_get_console_obj), HV_ROM_PTR(&status_bar_set_console_obj), hv_const_none}};
const hv_obj_property_t status_bar_display_obj = {{&hv_type_property},
    {HV_ROM_PTR(&status_bar_get_display_obj), HV_ROM_PTR(&status_bar_set_display_obj), hv_const_none}};

const hv_rom_map_elem_t status_bar_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_console), HV_ROM_PTR(&status_bar_console_obj)},
    {HV_ROM_QSTR(HV_QSTR_display), HV_ROM_PTR(&status_bar_display_obj)},
};
HV_DEFINE_CONST_DICT(status_bar_locals_dict, status_bar_locals_table);

}  // namespace

// There is no make_new slot; the supervisor module's globals table publishes the existing instance
// as status_bar.
HV_DEFINE_CONST_OBJ_TYPE(
    supervisor_status_bar_type, HV_QSTR_StatusBar, TYPEFLAG_SPECIAL_ACCESSORS, locals_dict, &status_bar_locals_dict);
