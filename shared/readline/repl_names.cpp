// Name completion over the interpreter: the candidates are the interned strings, the top level is the
// __main__ module's namespace with the built-ins behind it, and attributes are looked up without raising.
#include <string.h>

#include "py/nlr.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "shared/readline/repl.h"
#include "py/objmodule.h"
#include "supervisor/shared/hooks.h"

namespace {

// A global of __main__ or a built-in, or null.
hv_obj_t load_top_level(qstr q) {
    hv_obj_dict_t *globals = hv_globals_get();
    hv_globals_set(&HV_STATE_VM(dict_main));
    hv_obj_t value = HV_OBJ_NULL;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        value = hv_load_global(q);
        nlr_pop();
    }
    hv_globals_set(globals);
    return value;
}

hv_obj_t lookup(hv_obj_t obj, const char *name, size_t len) {
    qstr q = qstr_find_strn(name, len);
    if (q == HV_QSTRnull) {
        return HV_OBJ_NULL;  // a name never interned names nothing
    }
    if (obj == HV_OBJ_NULL) {
        return load_top_level(q);
    }
    hv_obj_t dest[2];
    hv_load_method_protected(obj, q, dest, true);
    return dest[0];
}

size_t count(void) {
    const qstr_pool_t *pool = HV_STATE_VM(last_pool);
    return pool->total_prev_len + pool->len;
}

// Interned strings from number 2 on ("" and the null string are no names).
const char *name(size_t i, size_t *len) {
    if (i < 2) {
        return nullptr;
    }
    return (const char *)qstr_data(i, len);
}

bool exists(hv_obj_t obj, const char *name, size_t len, bool is_import) {
    if (is_import) {
        qstr q = qstr_find_strn(name, len);
        return q != HV_QSTRnull && hook_builtin_module_exists(q);
    }
    return lookup(obj, name, len) != HV_OBJ_NULL;
}

const hv_repl_names_t interpreter_names = {lookup, count, name, exists};

}  // namespace

size_t hv_repl_autocomplete(const char *str, size_t len, const hv_print_t *print, const char **compl_str) {
    return hv_repl_autocomplete_with(&interpreter_names, str, len, print, compl_str);
}
