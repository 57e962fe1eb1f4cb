// Warnings go to the console (not through sys.stdout) every time they are issued, unless the action says to
// ignore them or to raise them as exceptions.
#include "shared-module/warnings/__init__.h"

#include "py/hvprint.h"
#include "py/objstr.h"
#include "py/runtime.h"

void warnings_warn(hv_obj_t message, const hv_obj_type_t *category) {
    switch (HV_STATE_THREAD(warnings_action)) {
        case WARNINGS_IGNORE:
            return;
        case WARNINGS_ERROR:
            nlr_jump(HV_OBJ_TO_PTR(hv_make_raise_obj(hv_call_function_1(HV_OBJ_FROM_PTR(category), message))));
        default:
            hv_printf(&hv_plat_print, "%q: %s\n", (qstr)category->name, hv_obj_str_get_str(message));
    }
}

void warnings_set_action(warnings_action_t action) { HV_STATE_THREAD(warnings_action) = action; }
