// Module objects and the built-in module registry.
//
// Built-in modules are constant records hv_module_<name> (dots written as underscores) defined with their
// modules. The registry refers to each by a weak reference, so a module is registered by being linked in:
// entries whose module is not built (yet) are skipped.
#pragma once

#include "py/obj.h"
#include "py/objdict.h"

typedef struct hv_obj_module_t {
    hv_obj_base_t base;
    hv_obj_dict_t *globals;
} hv_obj_module_t;

extern const hv_obj_type_t hv_type_module;

inline hv_obj_dict_t *hv_obj_module_get_globals(hv_obj_t module) {
    return ((hv_obj_module_t *)module)->globals;
}
// The module registered in sys.modules under `module_name`, or a new one registered there.
hv_obj_t hv_obj_new_module(qstr module_name);
// A built-in module, or null; `extensible` chooses the table of modules that files may shadow.
hv_obj_t hv_module_get_builtin(qstr module_name, bool extensible);
// Appends the names of all built-in modules (both tables) to a list.
void hv_module_append_builtin_names(hv_obj_t list);

// Defines a built-in module record (with external linkage, so that the registry finds it).
#define HV_DEFINE_BUILTIN_MODULE(var, globals_dict) \
    extern const hv_obj_module_t var; \
    const hv_obj_module_t var = {{&hv_type_module}, (hv_obj_dict_t *)&(globals_dict)}

// Whether the built-in module table has a module of that name (without importing it).
bool hook_builtin_module_exists(qstr name);
