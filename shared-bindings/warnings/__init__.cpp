// The warnings module: warn(message, category=Warning) and simplefilter(action).
#include <string.h>

#include "py/argcheck.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "shared-module/warnings/__init__.h"

namespace {

// Checks the arguments of the two Python functions and hands them to the shared warnings code. A
// warning passes on its message and category, while simplefilter turns an action name into the
// enum value stored through warnings_set_action. Bad arguments raise here, before that code is
// called.
hv_obj_t warnings_warn_fun(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_message, ARG_category };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_message, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_category, HV_ARG_OBJ, {.u_rom_obj = HV_ROM_PTR(&hv_type_Warning)}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args, pos_args, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    hv_obj_t category = args[ARG_category].u_obj;
    // The first test must come first: the subclass check is only made on something known to be a
    // type. Warning itself passes and is the default.
    if (!hv_obj_is_type(category, &hv_type_type)
        || !hv_obj_is_subclass_fast(category, HV_OBJ_FROM_PTR(&hv_type_Warning))) {
        hv_raise_TypeError_varg(HV_ERROR_TEXT("%q must be a subclass of %q"), HV_QSTR_category, HV_QSTR_Warning);
    }
    hv_obj_t message = args[ARG_message].u_obj;
    // Only a str is taken as the message, so a Warning instance is refused.
    if (!hv_obj_is_str(message)) {
        hv_raise_TypeError_varg(HV_ERROR_TEXT("%q must be of type %q, not %q"), HV_QSTR_message, HV_QSTR_str,
            (qstr)hv_obj_get_type(message)->name);
    }
    warnings_warn(message, (const hv_obj_type_t *)HV_OBJ_TO_PTR(category));
    return hv_const_none;
}
// The minimum of 0 positional arguments lets message be given by keyword; the parser still insists
// that it is present.
HV_DEFINE_CONST_FUN_OBJ_KW(warnings_warn_obj, 0, warnings_warn_fun);

// The actions simplefilter selects, by their exact names.
struct action_name_t {
    const char *name;
    warnings_action_t action;
};
constexpr action_name_t ACTIONS[] = {
    {"error", WARNINGS_ERROR},
    {"ignore", WARNINGS_IGNORE},
    {"always", WARNINGS_ALWAYS},
};

hv_obj_t warnings_simplefilter(hv_obj_t action_in) {
    if (hv_obj_is_str(action_in)) {
        size_t len;
        const char *text = hv_obj_str_get_data(action_in, &len);
        for (const action_name_t &a : ACTIONS) {
            // Lengths are compared first, so memcmp stays inside both texts and a prefix does not
            // match: "err" has 3 characters against 5 for "error". Case matters too.
            if (strlen(a.name) == len && memcmp(a.name, text, len) == 0) {
                warnings_set_action(a.action);
                return hv_const_none;
            }
        }
    }
    // Reached both for an unknown name and for an argument that is not a str, so either gives
    // ValueError, and the action in force stays as it was.
    hv_raise_type(&hv_type_ValueError);
}
HV_DEFINE_CONST_FUN_OBJ_1(warnings_simplefilter_obj, warnings_simplefilter);

const hv_rom_map_elem_t warnings_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_warnings)},
    {HV_ROM_QSTR(HV_QSTR_warn), HV_ROM_PTR(&warnings_warn_obj)},
    {HV_ROM_QSTR(HV_QSTR_simplefilter), HV_ROM_PTR(&warnings_simplefilter_obj)},
};
HV_DEFINE_CONST_DICT(warnings_module_globals, warnings_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_warnings, warnings_module_globals);
HV_REGISTER_MODULE(warnings, hv_module_warnings);
