// The interactive built-ins: help, dir and input.
#include "py/builtin.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/hal.h"

namespace {

// ---- help ----

// Prints the sorted list of built-in module names in 4 columns ordered down the columns, each name padded
// to the next multiple of 18 characters (at least one space) except the last of its row.
void help_print_modules(const hv_print_t *print) {
    hv_obj_t list = hv_obj_new_list(0, nullptr);
    hv_module_append_builtin_names(list);
    // The sort is called the way a program's list.sort() would be: the list as the first argument
    // and an empty keyword map.
    hv_obj_t sort_args[1] = {list};
    hv_map_t no_kw;
    hv_map_init(&no_kw, 0);
    hv_obj_list_sort(1, sort_args, &no_kw);
    size_t len;
    hv_obj_t *items;
    hv_obj_list_get(list, &len, &items);
    const size_t columns = 4, column_width = 18;
    // Division rounded up: 10 names give (10 + 3) / 4 = 3 rows, and an empty list gives none.
    size_t rows = (len + columns - 1) / columns;
    for (size_t i = 0; i < rows; i++) {
        size_t col = 0;
        // Stepping by `rows` reads across the columns. With 10 names and 3 rows, the first line
        // shows items 0, 3, 6 and 9, the second 1, 4 and 7.
        for (size_t j = i; j < len; j += rows) {
            size_t l;
            const char *name = hv_obj_str_get_data(items[j], &l);
            hv_print_strn(print, name, l, 0, 0, 0);
            col += l;
            if (j + rows < len) {
                // A name ending at column 5 is padded to 18. One ending exactly at 18 goes on to
                // 36, which keeps neighbours apart.
                size_t next_stop = (col / column_width + 1) * column_width;
                for (; col < next_stop; col++) {
                    hv_print_str(print, " ");
                }
            }
        }
        hv_print_str(print, "\n");
    }
    hv_cprintf(print, HV_ERROR_TEXT("Plus any modules on the filesystem\r\n"));
}

// Prints the object and its type, then the members from one map: a module's globals, a type's own
// dictionary, or for another object its type's dictionary. Base classes are not searched.
void help_print_info_about_object(const hv_print_t *print, hv_obj_t obj) {
    hv_print_str(print, "object ");
    hv_obj_print_helper(print, obj, PRINT_STR);
    hv_printf(print, " is of type %q\r\n", hv_obj_get_type_qstr(obj));
    hv_map_t *map = nullptr;
    if (hv_obj_is_type(obj, &hv_type_module)) {
        map = &((hv_obj_module_t *)obj)->globals->map;
    } else {
        const hv_obj_type_t *type =
            hv_obj_is_type(obj, &hv_type_type) ? (const hv_obj_type_t *)obj : hv_obj_get_type(obj);
        // A type may have no dictionary, so the slot is tested before it is read; `map` then stays
        // null and just the type line is printed.
        if (HV_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
            map = &HV_OBJ_TYPE_GET_SLOT(type, locals_dict)->map;
        }
    }
    if (map == nullptr) {
        return;
    }
    // `alloc` is the size of the table, not the number of entries, so empty slots have to be
    // skipped.
    for (size_t i = 0; i < map->alloc; i++) {
        hv_map_elem_t *e = &map->table[i];
        if (hv_map_slot_is_filled(map, i)) {
            hv_print_str(print, "  ");
            hv_obj_print_helper(print, e->key, PRINT_STR);
            hv_print_str(print, " -- ");
            hv_obj_print_helper(print, e->value, PRINT_STR);
            hv_print_str(print, "\n");
        }
    }
}

hv_obj_t builtin_help(size_t n_args, const hv_obj_t *args) {
    const hv_print_t *print = &hv_sys_stdout_print;
    if (n_args == 0) {
        hv_cprintf(print, HV_ERROR_TEXT("Welcome to Quenmark Ondrel %s!\r\n\r\n"), hv_hal_firmware_version());
        hv_cprintf(print, HV_ERROR_TEXT("Visit https://quenmark.example/ondrel for more information.\r\n\r\n"));
        hv_cprintf(print, HV_ERROR_TEXT("To list built-in modules type `help(\"modules\")`.\r\n"));
    } else if (args[0] == hv_obj_new_qstr(HV_QSTR_modules)) {
        // Chosen by comparing object references with the interned name, not by comparing text.
        help_print_modules(print);
    } else {
        help_print_info_about_object(print, args[0]);
    }
    return hv_const_none;
}

// ---- dir ----

hv_obj_t builtin_dir(size_t n_args, const hv_obj_t *args) {
    hv_obj_t dir = hv_obj_new_list(0, nullptr);
    if (n_args == 0) {
        // Without an argument the result is the names of the current local scope, in table order
        // and unsorted.
        hv_map_t *map = &hv_locals_get()->map;
        for (size_t i = 0; i < map->alloc; i++) {
            if (hv_map_slot_is_filled(map, i)) {
                hv_obj_list_append(dir, map->table[i].key);
            }
        }
        return dir;
    }
    // Every interned name is tried: static and run-time pools alike.
    const qstr_pool_t *pool = HV_STATE_VM(last_pool);
    size_t n_qstrs = pool->total_prev_len + pool->len;
    // The scan begins at the number of `__dir__` itself, so an object's own `__dir__` is found
    // before any name has been collected. The upper bound is fixed beforehand, so names interned
    // during the scan are not tried.
    for (size_t q = HV_QSTR___dir__; q < n_qstrs; q++) {
        hv_obj_t dest[2];
        hv_load_method_protected(args[0], q, dest, true);
        if (dest[0] == HV_OBJ_NULL) {
            continue;
        }
        if (q == HV_QSTR___dir__) {
            // A self in dest[1] marks a real method, whose result replaces the whole scan. Any
            // other `__dir__` is passed over and not listed.
            if (dest[1] != HV_OBJ_NULL) {
                return hv_call_method_n_kw(0, 0, dest);
            }
            continue;
        }
        hv_obj_list_append(dir, hv_obj_new_qstr(q));
    }
    return dir;
}

// ---- input ----

hv_obj_t builtin_input(size_t n_args, const hv_obj_t *args) {
    if (n_args == 1) {
        // The prompt is printed here in its str form, so any object can serve, and readline gets
        // an empty prompt.
        hv_obj_print_helper(&hv_sys_stdout_print, args[0], PRINT_STR);
    }
    vstr_t line;
    vstr_init(&line, 16);
    int ret = hv_hal_readline(&line, "");
    if (ret == 3) {
        hv_raise_type(&hv_type_KeyboardInterrupt);
    }
    // Result 4 counts as end of input only on an empty line; after some typed text, that text is
    // returned as usual.
    if (ret == 4 && line.len == 0) {
        hv_raise_type(&hv_type_EOFError);
    }
    return hv_obj_new_str_from_vstr(&line);
}

}  // namespace

HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(hv_builtin_help_obj, 0, 1, builtin_help);
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(hv_builtin_dir_obj, 0, 1, builtin_dir);
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(hv_builtin_input_obj, 0, 1, builtin_input);
