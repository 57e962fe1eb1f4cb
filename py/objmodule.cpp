// Module objects, their attribute rules and the built-in module registry.
#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objmodule.h"

#include <string.h>

#include "py/builtin.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/runtime.h"

hv_obj_t hv_sys_maxsize(void);

// Every module the firmware may have built in: P(name) for those built now, W(name) for those still to
// come. A module's record is hv_module_<name> (dots written as underscores); a W entry is a weak reference and
// is skipped while nothing defines it, so a module registers by being defined and turning its entry into P
// (a weak reference alone does not pull a module out of the firmware library).
#define HV_BUILTIN_MODULES(P, W) \
    P(__future__) P(__main__) W(_bleio) W(quenmark_bus_device) W(quenmark_bus_device_i2c_device) \
    W(quenmark_bus_device_spi_device) W(aesio) W(audiobusio) W(audiocore) W(audiodelays) W(audiofilters) \
    W(audiofreeverb) W(audiomixer) W(audiomp3) W(bitmapfilter) W(bitmaptools) W(board) P(builtins) \
    W(busdisplay) W(busio) W(digitalio) W(displayio) W(epaperdisplay) W(fontio) W(fourwire) W(framebufferio) \
    P(gc) W(getpass) W(gifio) W(hashlib) W(i2cdisplaybus) W(jpegio) W(lvfontio) P(math) W(microcontroller) \
    P(halvyn) W(msgpack) W(os) W(rainbowio) P(random) W(rotaryio) W(sdcardio) W(sharpdisplay) W(storage) \
    P(struct) W(supervisor) W(synthio) P(sys) W(terminalio) W(tilepalettemapper) W(time) P(traceback) \
    W(usb_cdc) W(vectorio) W(warnings) W(zlib)
#define HV_EXTENSIBLE_MODULES(P, W) \
    P(array) P(collections) P(errno) P(io) W(json)
#define HV_MODULE_DECLARE(name) extern const hv_obj_module_t hv_module_##name;
#define HV_MODULE_DECLARE_WEAK(name) extern const hv_obj_module_t hv_module_##name __attribute__((weak));
HV_BUILTIN_MODULES(HV_MODULE_DECLARE, HV_MODULE_DECLARE_WEAK)
HV_EXTENSIBLE_MODULES(HV_MODULE_DECLARE, HV_MODULE_DECLARE_WEAK)

namespace {

struct module_entry_t {
    const char *name;  // the dotted name
    const hv_obj_module_t *module;
};

#define HV_MODULE_ENTRY(name) {#name, &hv_module_##name},
const module_entry_t builtin_modules[] = {HV_BUILTIN_MODULES(HV_MODULE_ENTRY, HV_MODULE_ENTRY)};
const module_entry_t extensible_modules[] = {HV_EXTENSIBLE_MODULES(HV_MODULE_ENTRY, HV_MODULE_ENTRY)};
static_assert(HV_ARRAY_SIZE(builtin_modules) == 56, "56 built-in modules");
static_assert(HV_ARRAY_SIZE(extensible_modules) == 5, "5 extensible built-in modules");

// Table names write the dots of submodules as underscores; compare accordingly.
bool name_matches(const char *entry, const char *name, size_t len) {
    for (size_t i = 0; i < len; i++) {
        char c = name[i] == '.' ? '_' : name[i];
        if (entry[i] != c) {
            return false;
        }
    }
    return entry[len] == '\0';
}

hv_obj_t find_module(const module_entry_t *table, size_t n, qstr name) {
    size_t len;
    const char *s = (const char *)qstr_data(name, &len);
    for (size_t i = 0; i < n; i++) {
        if (table[i].module != nullptr && name_matches(table[i].name, s, len)) {
            return HV_OBJ_FROM_PTR(table[i].module);
        }
    }
    return HV_OBJ_NULL;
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

// __main__ is the interpreter state's main namespace.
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
    hv_obj_t m = extensible ? find_module(extensible_modules, HV_ARRAY_SIZE(extensible_modules), module_name)
                            : find_module(builtin_modules, HV_ARRAY_SIZE(builtin_modules), module_name);
    if (m == HV_OBJ_NULL) {
        if (!extensible && module_name == HV_QSTR_usys) {
            return HV_OBJ_FROM_PTR(&hv_module_sys);
        }
        return HV_OBJ_NULL;
    }
    hv_obj_t dest[2];
    hv_load_method_maybe(m, HV_QSTR___init__, dest);
    if (dest[0] != HV_OBJ_NULL) {
        hv_call_method_n_kw(0, 0, dest);
    }
    return m;
}

// Whether `name` is a built-in module of this firmware (the REPL's completion of `import` asks).
bool hook_builtin_module_exists(qstr name) {
    return find_module(builtin_modules, HV_ARRAY_SIZE(builtin_modules), name) != HV_OBJ_NULL
        || find_module(extensible_modules, HV_ARRAY_SIZE(extensible_modules), name) != HV_OBJ_NULL;
}

// Appends the name of every built-in module of both tables to `list` (for help("modules")); table names
// write the dots of submodule names as underscores.
void hv_module_append_builtin_names(hv_obj_t list) {
    for (const module_entry_t &e : builtin_modules) {
        if (e.module != nullptr) {
            hv_obj_list_append(list, hv_obj_new_qstr(qstr_from_str(e.name)));
        }
    }
    for (const module_entry_t &e : extensible_modules) {
        if (e.module != nullptr) {
            hv_obj_list_append(list, hv_obj_new_qstr(qstr_from_str(e.name)));
        }
    }
}
