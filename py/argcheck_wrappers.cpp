// Helpers shared by the Python-facing wrappers of native modules.
#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/runtime.h"

// Lets native classes print and construct themselves from an argument table, whose entry names
// double as attribute names.
void raise_deinited_error(void) {
    hv_raise_ValueError(HV_ERROR_TEXT("Object has been deinitialized and can no longer be used. Create a new object."));
}

void properties_print_helper(const hv_print_t *print, hv_obj_t self_in, const hv_arg_t *properties, size_t n) {
    hv_printf(print, "%q(", (qstr)hv_obj_get_type(self_in)->name);
    for (size_t i = 0; i < n; i++) {
        if (i > 0) {
            hv_print_str(print, ", ");
        }
        qstr name = properties[i].qst;
        hv_printf(print, "%q=", name);
        // The value comes through the attribute load, so it is what Python code would read.
        hv_obj_print_helper(print, hv_load_attr(self_in, name), PRINT_REPR);
    }
    hv_print_str(print, ")");
}

void properties_construct_helper(hv_obj_t self_in, const hv_arg_t *args, const hv_arg_val_t *vals, size_t n) {
    for (size_t i = 0; i < n; i++) {
        // Null marks an argument left out. Reading u_obj requires entries of the object kind.
        if (vals[i].u_obj != HV_OBJ_NULL) {
            hv_store_attr(self_in, args[i].qst, vals[i].u_obj);
        }
    }
}
