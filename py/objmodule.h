// Module objects and the built-in module registry.
//
// Built-in modules are constant records hv_module_<name> (dots written as underscores) defined with their
// modules. Each registers beside its record with a registration line at namespace scope:
//
//     HV_REGISTER_MODULE(os, hv_module_os);
//     HV_REGISTER_EXTENSIBLE_MODULE(json, hv_module_json);   // a file of the same name may shadow it
//
// naming the module as `import` spells it (dots for submodules) and its record. The core defines no table:
// at build time tools/makemoduledefs.py collects the registration lines of the sources a build compiles
// into a header of two sorted lists, and one file of that build defines the two tables from them with
// HV_DEFINE_MODULE_TABLES (the firmware's runtime from all its sources, the host tools from the core's
// alone). A module that is not built is simply not in the table.
#pragma once

#include "py/obj.h"
#include "py/objdict.h"

typedef struct hv_obj_module_t {
    hv_obj_base_t base;
    hv_obj_dict_t *globals;
} hv_obj_module_t;

extern const hv_obj_type_t hv_type_module;

inline hv_obj_dict_t *hv_obj_module_get_globals(hv_obj_t module) { return ((hv_obj_module_t *)module)->globals; }
// The module registered in sys.modules under `module_name`, or a new one registered there.
hv_obj_t hv_obj_new_module(qstr module_name);
// A built-in module, or null; `extensible` chooses the table of modules that files may shadow.
hv_obj_t hv_module_get_builtin(qstr module_name, bool extensible);
// Appends the names of all built-in modules (both tables) to a list.
void hv_module_append_builtin_names(hv_obj_t list);

// Defines a built-in module record (with external linkage, so that a table can refer to it).
#define HV_DEFINE_BUILTIN_MODULE(var, globals_dict) \
    extern const hv_obj_module_t var; \
    const hv_obj_module_t var = {{&hv_type_module}, (hv_obj_dict_t *)&(globals_dict)}

// Defines a built-in module whose only attribute is its `__name__` (`name_qstr`, written out in full so that
// the interned-string generator finds it). The using file includes py/objfun.h.
#define HV_DEFINE_NAME_ONLY_MODULE(var, name_qstr) \
    namespace { \
    const hv_rom_map_elem_t var##_globals_table[] = {{HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(name_qstr)}}; \
    HV_DEFINE_CONST_DICT(var##_globals, var##_globals_table); \
    } \
    HV_DEFINE_BUILTIN_MODULE(var, var##_globals)

// Registration lines: what they name is for the generator; to the compiler each only declares the record
// again, which its definition in the same file checks.
#define HV_REGISTER_MODULE(name, module) extern const hv_obj_module_t module
#define HV_REGISTER_EXTENSIBLE_MODULE(name, module) extern const hv_obj_module_t module

// Whether the built-in module table has a module of that name (without importing it).
bool hook_builtin_module_exists(qstr name);

// ---- The two tables ----

typedef struct hv_module_entry_t {
    const char *name;  // the full dotted name
    const hv_obj_module_t *module;
} hv_module_entry_t;

// Entries in ascending bytewise order of their names (a name sorts before its longer continuations), each
// name once: lookups search by halving.
typedef struct hv_module_table_t {
    const hv_module_entry_t *entries;
    size_t len;
} hv_module_table_t;

extern const hv_module_table_t hv_builtin_module_map;             // modules no file can shadow
extern const hv_module_table_t hv_builtin_extensible_module_map;  // used when no file of the name exists

// Orders a table name against the `len` bytes at `s`: negative, zero or positive as `entry` sorts before,
// equal to or after them.
constexpr int hv_module_name_compare(const char *entry, const char *s, size_t len) {
    for (size_t i = 0; i < len; i++) {
        if (entry[i] == '\0') {
            return -1;
        }
        unsigned char a = (unsigned char)entry[i], b = (unsigned char)s[i];
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    return entry[len] == '\0' ? 0 : 1;
}

constexpr bool hv_module_entries_ascending(const hv_module_entry_t *entries, size_t n) {
    for (size_t i = 1; i < n; i++) {
        size_t len = 0;
        while (entries[i].name[len] != '\0') {
            len++;
        }
        if (hv_module_name_compare(entries[i - 1].name, entries[i].name, len) >= 0) {
            return false;
        }
    }
    return true;
}

// Defines hv_builtin_module_map and hv_builtin_extensible_module_map from the generated lists (the
// HV_BUILTIN_MODULE_LIST and HV_EXTENSIBLE_MODULE_LIST of a generated module header). Each array ends with
// a null entry that is not counted, so an empty list still makes an array.
#define HV_MODULE_TABLE_DECLARE_(name, module) extern const hv_obj_module_t module;
#define HV_MODULE_TABLE_ENTRY_(name, module) {name, &module},
#define HV_DEFINE_MODULE_TABLES(builtin_list, extensible_list) \
    builtin_list(HV_MODULE_TABLE_DECLARE_) extensible_list(HV_MODULE_TABLE_DECLARE_) namespace { \
        constexpr hv_module_entry_t builtin_entries[] = {builtin_list(HV_MODULE_TABLE_ENTRY_){nullptr, nullptr}}; \
        constexpr hv_module_entry_t extensible_entries[] = { \
            extensible_list(HV_MODULE_TABLE_ENTRY_){nullptr, nullptr}}; \
        static_assert(hv_module_entries_ascending(builtin_entries, HV_ARRAY_SIZE(builtin_entries) - 1)); \
        static_assert(hv_module_entries_ascending(extensible_entries, HV_ARRAY_SIZE(extensible_entries) - 1)); \
    } \
    const hv_module_table_t hv_builtin_module_map = {builtin_entries, HV_ARRAY_SIZE(builtin_entries) - 1}; \
    const hv_module_table_t hv_builtin_extensible_module_map = { \
        extensible_entries, HV_ARRAY_SIZE(extensible_entries) - 1}
