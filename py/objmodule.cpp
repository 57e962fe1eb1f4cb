// Module objects, their attribute rules and the built-in module registry.
#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objmodule.h"

#include "py/builtin.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/runtime.h"

hv_obj_t hv_sys_maxsize(void);
extern const hv_obj_module_t hv_module_builtins;
extern const hv_obj_module_t hv_module_sys;

namespace {

const hv_obj_module_t *find_module(const hv_module_table_t &table, qstr name) {
    size_t len;
    const char *s = (const char *)qstr_data(name, &len);
    size_t lo = 0, hi = table.len;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        int c = hv_module_name_compare(table.entries[mid].name, s, len);
        if (c == 0) {
            return table.entries[mid].module;
        }
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return nullptr;
}

void append_names(const hv_module_table_t &table, hv_obj_t list) {
    for (size_t i = 0; i < table.len; i++) {
        hv_obj_list_append(list, hv_obj_new_qstr(qstr_from_str(table.entries[i].name)));
    }
}

void module_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)kind;
    hv_obj_module_t *self = (hv_obj_module_t *)self_in;
    hv_obj_t name = hv_obj_dict_get(HV_OBJ_FROM_PTR(self->globals), hv_obj_new_qstr(HV_QSTR___name__));
    hv_obj_t file = hv_obj_dict_get(HV_OBJ_FROM_PTR(self->globals), hv_obj_new_qstr(HV_QSTR___file__));
    const char *n = name != HV_OBJ_NULL ? hv_obj_str_get_str(name) : "?";
    if (file != HV_OBJ_NULL) {
        hv_printf(print, "<module '%s' from '%s'>", n, hv_obj_str_get_str(file));
    } else {
        hv_printf(print, "<module '%s'>", n);
    }
}

void module_attr(hv_obj_t self_in, qstr attr, hv_obj_t *dest) {
    hv_obj_module_t *self = (hv_obj_module_t *)self_in;
    if (dest[0] == HV_OBJ_NULL) {
        hv_map_elem_t *elem = hv_map_lookup(&self->globals->map, hv_obj_new_qstr(attr), HV_MAP_LOOKUP);
        if (elem != nullptr) {
            dest[0] = elem->value;
            return;
        }
        if (attr == HV_QSTR___dict__) {
            dest[0] = HV_OBJ_FROM_PTR(self->globals);
            return;
        }
        if (attr != HV_QSTR___getattr__) {
            elem = hv_map_lookup(&self->globals->map, hv_obj_new_qstr(HV_QSTR___getattr__), HV_MAP_LOOKUP);
            if (elem != nullptr) {
                dest[0] = hv_call_function_1(elem->value, hv_obj_new_qstr(attr));
                return;
            }
        }
        if (self_in == HV_OBJ_FROM_PTR(&hv_module_sys)) {
            if (attr == HV_QSTR_path) {
                dest[0] = HV_STATE_VM(sys_mutable)[0];
            } else if (attr == HV_QSTR_maxsize) {
                dest[0] = hv_sys_maxsize();
            }
        }
        return;
    }
    // Store (dest[1] = value) or delete (dest[1] = null).
    hv_obj_dict_t *dict = self->globals;
    if (dict->map.is_fixed) {
        if (self_in == HV_OBJ_FROM_PTR(&hv_module_builtins)) {
            if (HV_STATE_VM(hv_module_builtins_override_dict) == nullptr) {
                HV_STATE_VM(hv_module_builtins_override_dict) = (hv_obj_dict_t *)hv_obj_new_dict(1);
            }
            dict = HV_STATE_VM(hv_module_builtins_override_dict);
        } else if (self_in == HV_OBJ_FROM_PTR(&hv_module_sys) && attr == HV_QSTR_path && dest[1] != HV_OBJ_NULL) {
            HV_STATE_VM(sys_mutable)[0] = dest[1];
            dest[0] = HV_OBJ_NULL;
            return;
        } else {
            return;
        }
    }
    if (dest[1] == HV_OBJ_NULL) {
        hv_obj_dict_delete(HV_OBJ_FROM_PTR(dict), hv_obj_new_qstr(attr));
    } else {
        hv_obj_dict_store(HV_OBJ_FROM_PTR(dict), hv_obj_new_qstr(attr), dest[1]);
    }
    dest[0] = HV_OBJ_NULL;
}

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(hv_type_module, HV_QSTR_module, 0, print, module_print, attr, module_attr);

// __main__ is the interpreter state's main namespace (registered first, which gives the record external
// linkage).
HV_REGISTER_MODULE(__main__, hv_module___main__);
const hv_obj_module_t hv_module___main__ = {{&hv_type_module}, &hv_state_ctx.vm.dict_main};

hv_obj_t hv_obj_new_module(qstr module_name) {
    hv_map_t *mod_map = &HV_STATE_VM(hv_loaded_modules_dict).map;
    hv_map_elem_t *el = hv_map_lookup(mod_map, hv_obj_new_qstr(module_name), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    if (el->value != HV_OBJ_NULL) {
        return el->value;
    }
    hv_obj_module_t *o = hv_obj_malloc(hv_obj_module_t, &hv_type_module);
    o->globals = (hv_obj_dict_t *)hv_obj_new_dict(1);
    hv_obj_dict_store(HV_OBJ_FROM_PTR(o->globals), hv_obj_new_qstr(HV_QSTR___name__), hv_obj_new_qstr(module_name));
    el->value = HV_OBJ_FROM_PTR(o);
    return el->value;
}

hv_obj_t hv_module_get_builtin(qstr module_name, bool extensible) {
    const hv_obj_module_t *found =
        find_module(extensible ? hv_builtin_extensible_module_map : hv_builtin_module_map, module_name);
    if (found == nullptr) {
        if (!extensible && module_name == HV_QSTR_usys) {
            return HV_OBJ_FROM_PTR(&hv_module_sys);
        }
        return HV_OBJ_NULL;
    }
    hv_obj_t m = HV_OBJ_FROM_PTR(found);
    hv_obj_t dest[2];
    hv_load_method_maybe(m, HV_QSTR___init__, dest);
    if (dest[0] != HV_OBJ_NULL) {
        hv_call_method_n_kw(0, 0, dest);
    }
    return m;
}

// Whether `name` is a built-in module of this firmware (the REPL's completion of `import` asks).
bool hook_builtin_module_exists(qstr name) {
    return find_module(hv_builtin_module_map, name) != nullptr
           || find_module(hv_builtin_extensible_module_map, name) != nullptr;
}

// Appends the name of every built-in module of both tables to `list` (for help("modules")).
void hv_module_append_builtin_names(hv_obj_t list) {
    append_names(hv_builtin_module_map, list);
    append_names(hv_builtin_extensible_module_map, list);
}
