// The import function: built-in modules, sys.modules, source files along sys.path, packages (with or
// without __init__.py) and relative imports. Files are found through the filesystem's import stat.
#include <string.h>

#include "py/hal.h"

#include "py/builtin.h"
#include "py/emitglue.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/parse.h"
#include "py/persistentcode.h"
#include "py/runtime.h"
#include "py/reader.h"
#include "py/stackctrl.h"


namespace {

// Path strings are built in a fixed buffer on the C stack.
constexpr size_t PATH_BUF = 96;

int stat_file_py_or_hvb(vstr_t *path) {
    size_t orig = path->len;
    vstr_add_str(path, ".py");
    if (hv_hal_import_stat(vstr_null_terminated_str(path)) == HV_IMPORT_STAT_FILE) {
        return HV_IMPORT_STAT_FILE;
    }
    path->len = orig;
    vstr_add_str(path, ".hvb");
    if (hv_hal_import_stat(vstr_null_terminated_str(path)) == HV_IMPORT_STAT_FILE) {
        return HV_IMPORT_STAT_FILE;
    }
    path->len = orig;
    return HV_IMPORT_STAT_NO_EXIST;
}

// Decides what a name found under a search directory is. For foo the order is the package foo/
// with an __init__, then foo.py or foo.hvb beside it, then the bare directory foo as a package
// without __init__. For a FILE result `path` has gained its suffix; for DIR it is the directory
// again.
int stat_module(vstr_t *path) {
    int stat = hv_hal_import_stat(vstr_null_terminated_str(path));
    if (stat == HV_IMPORT_STAT_DIR) {
        size_t orig = path->len;
        vstr_add_str(path, "/__init__");
        int s = stat_file_py_or_hvb(path);
        path->len = orig;
        if (s == HV_IMPORT_STAT_FILE) {
            return HV_IMPORT_STAT_DIR;
        }
        if (stat_file_py_or_hvb(path) == HV_IMPORT_STAT_FILE) {
            return HV_IMPORT_STAT_FILE;
        }
        return HV_IMPORT_STAT_DIR;
    }
    return stat_file_py_or_hvb(path);
}

// The source runs in the module's own dictionary, used as both globals and locals, so its
// top-level names become the module's attributes. __file__ is stored before the run so that the
// module's code can read it.
void do_load_from_source(hv_obj_t module, const char *path) {
    qstr file = qstr_from_str(path);
    hv_lexer_t *lex = hv_lexer_new_from_file(file);
    hv_obj_dict_t *g = hv_obj_module_get_globals(module);
    hv_obj_dict_store(HV_OBJ_FROM_PTR(g), hv_obj_new_qstr(HV_QSTR___file__), hv_obj_new_qstr(file));
    hv_parse_compile_execute(lex, HV_PARSE_FILE_INPUT, g, g);
}

// Puts back the namespaces a compiled module ran in.
struct namespaces_ctx_t {
    // Must stay the first member: its address is what gets registered, and the callback casts the
    // pointer it receives to the whole context.
    nlr_jump_callback_node_t callback;
    hv_obj_dict_t *globals;
    hv_obj_dict_t *locals;
};
void restore_namespaces(void *ctx_in) {
    namespaces_ctx_t *ctx = (namespaces_ctx_t *)ctx_in;
    hv_globals_set(ctx->globals);
    hv_locals_set(ctx->locals);
}

void do_load_from_compiled(hv_obj_t module, const char *path) {
    qstr file = qstr_from_str(path);
    hv_obj_dict_t *g = hv_obj_module_get_globals(module);
    // The functions of the file refer to a module context sharing the module's dictionary.
    hv_module_context_t *context = m_new_obj(hv_module_context_t);
    context->base.type = &hv_type_module;
    context->globals = g;
    hv_compiled_module_t cm = {context, nullptr};
    hv_raw_code_load_file(file, &cm);
    hv_obj_dict_store(HV_OBJ_FROM_PTR(g), hv_obj_new_qstr(HV_QSTR___file__), hv_obj_new_qstr(file));
    namespaces_ctx_t ctx;
    // The caller's namespaces are saved and the callback pushed before the switch, so an exception
    // raised by the module's code still puts them back. Popping with true runs the same callback
    // on the normal path.
    ctx.globals = hv_globals_get();
    ctx.locals = hv_locals_get();
    nlr_push_jump_callback(&ctx.callback, restore_namespaces);
    hv_globals_set(g);
    hv_locals_set(g);
    hv_obj_t fun = hv_make_function_from_proto_fun(cm.rc, context, nullptr);
    hv_call_function_0(fun);
    nlr_pop_jump_callback(true);
}

void do_load(hv_obj_t module, vstr_t *path) {
    const char *p = vstr_null_terminated_str(path);
    size_t len = strlen(p);
    if (len > 4 && strcmp(p + len - 4, ".hvb") == 0) {
        do_load_from_compiled(module, p);
    } else {
        do_load_from_source(module, p);
    }
}

// Removes a half-loaded module from sys.modules when its loading raises.
struct unregister_ctx_t {
    nlr_jump_callback_node_t callback;
    qstr name;
};
void unregister_module(void *ctx_in) {
    unregister_ctx_t *ctx = (unregister_ctx_t *)ctx_in;
    hv_map_lookup(&HV_STATE_VM(hv_loaded_modules_dict).map, hv_obj_new_qstr(ctx->name), HV_MAP_LOOKUP_REMOVE_IF_FOUND);
}

hv_obj_t sys_path_list() { return HV_STATE_VM(sys_mutable)[0]; }

// Loads the module `full_name` found at `path` (a directory for a package).
hv_obj_t load_found(qstr full_name, vstr_t *path, int stat, hv_obj_t outer, qstr component) {
    hv_obj_t module = hv_obj_new_module(full_name);
    // The callback guards everything from here to the pop: if the load, or the attribute store on
    // the outer package, raises, the entry under full_name is removed. Popping with false drops
    // the callback without running it, so a module that loaded stays registered.
    unregister_ctx_t ctx;
    ctx.name = full_name;
    nlr_push_jump_callback(&ctx.callback, unregister_module);
    if (stat == HV_IMPORT_STAT_DIR) {
        const char *p = vstr_null_terminated_str(path);
        // __path__ is set before __init__ runs, because imports made by __init__ itself need it:
        // process_import_at_level searches submodules there, and relative imports use its presence
        // to tell a package from a plain module.
        hv_obj_dict_store(HV_OBJ_FROM_PTR(hv_obj_module_get_globals(module)), hv_obj_new_qstr(HV_QSTR___path__),
            hv_obj_new_str(p, strlen(p)));
        size_t orig = path->len;
        vstr_add_str(path, "/__init__");
        if (stat_file_py_or_hvb(path) == HV_IMPORT_STAT_FILE) {
            do_load(module, path);
        }
        path->len = orig;
    } else {
        do_load(module, path);
    }
    gc_collect();
    if (outer != HV_OBJ_NULL) {
        hv_store_attr(outer, component, module);
    }
    nlr_pop_jump_callback(false);
    return module;
}

hv_obj_t process_import_at_level(qstr full_name, qstr component, hv_obj_t outer, bool first) {
    hv_obj_t sys_path = sys_path_list();
    size_t path_num = 0;
    hv_obj_t *path_items = nullptr;
    hv_obj_get_array(sys_path, &path_num, &path_items);
    if (path_num > 0) {
        hv_map_elem_t *elem =
            hv_map_lookup(&HV_STATE_VM(hv_loaded_modules_dict).map, hv_obj_new_qstr(full_name), HV_MAP_LOOKUP);
        if (elem != nullptr) {
            return elem->value;
        }
    }
    VSTR_FIXED(path, PATH_BUF);
    // Top level: a built-in lookup with false comes first, then sys.path in order, then the
    // built-ins again with true, so a file on the path wins over a module that the first lookup
    // did not return.
    if (first) {
        hv_obj_t m = hv_module_get_builtin(full_name, false);
        if (m != HV_OBJ_NULL) {
            return m;
        }
        for (size_t i = 0; i < path_num; i++) {
            vstr_reset(&path);
            size_t plen;
            const char *p = hv_obj_str_get_data(path_items[i], &plen);
            if (plen > 0) {
                vstr_add_strn(&path, p, plen);
                vstr_add_char(&path, '/');
            }
            vstr_add_str(&path, qstr_str(component));
            int stat = stat_module(&path);
            if (stat != HV_IMPORT_STAT_NO_EXIST) {
                return load_found(full_name, &path, stat, HV_OBJ_NULL, component);
            }
        }
        m = hv_module_get_builtin(full_name, true);
        if (m != HV_OBJ_NULL) {
            return m;
        }
        hv_raise_msg_varg(&hv_type_ImportError, HV_ERROR_TEXT("no module named '%q'"), full_name);
    }
    // A deeper level: a submodule of a built-in module, or a module inside the outer package.
    hv_obj_dict_t *outer_globals = hv_obj_module_get_globals(outer);
    if (outer_globals->map.is_fixed) {
        hv_obj_t m = hv_obj_dict_get(HV_OBJ_FROM_PTR(outer_globals), hv_obj_new_qstr(component));
        if (m != HV_OBJ_NULL && hv_obj_is_type(m, &hv_type_module)) {
            return m;
        }
    }
    hv_obj_t pkg_path = hv_obj_dict_get(HV_OBJ_FROM_PTR(outer_globals), hv_obj_new_qstr(HV_QSTR___path__));
    if (pkg_path != HV_OBJ_NULL) {
        size_t plen;
        const char *p = hv_obj_str_get_data(pkg_path, &plen);
        vstr_add_strn(&path, p, plen);
        vstr_add_char(&path, '/');
        vstr_add_str(&path, qstr_str(component));
        int stat = stat_module(&path);
        if (stat != HV_IMPORT_STAT_NO_EXIST) {
            return load_found(full_name, &path, stat, outer, component);
        }
    }
    hv_raise_msg_varg(&hv_type_ImportError, HV_ERROR_TEXT("no module named '%q'"), full_name);
}

}  // namespace

hv_obj_t hv_builtin___import___default(size_t n_args, const hv_obj_t *args) {
    hv_obj_t module_name_obj = args[0];
    hv_obj_t fromlist = n_args >= 4 ? args[3] : hv_const_none;
    hv_int_t level = n_args >= 5 ? hv_obj_get_int(args[4]) : 0;
    if (level < 0) {
        hv_raise_ValueError(nullptr);
    }
    size_t mod_len;
    const char *mod_str = hv_obj_str_get_data(module_name_obj, &mod_len);
    qstr full;
    if (level > 0) {
        hv_obj_t globals = n_args >= 2 && args[1] != hv_const_none ? args[1] : HV_OBJ_FROM_PTR(hv_globals_get());
        if (!hv_obj_is_type(globals, &hv_type_dict)) {
            hv_raise_TypeError(nullptr);
        }
        hv_obj_t this_name = hv_obj_dict_get(globals, hv_obj_new_qstr(HV_QSTR___name__));
        if (this_name == HV_OBJ_NULL) {
            hv_raise_msg(&hv_type_ImportError, HV_ERROR_TEXT("can't perform relative import"));
        }
        size_t base_len;
        const char *base = hv_obj_str_get_data(this_name, &base_len);
        // A package counts its own name as its base, so one level fewer is removed. In the plain
        // module a.b.c, level 1 cuts ".c" and leaves a.b, and level 2 leaves a; level 3 empties
        // the name and raises ImportError. In package a.b, level 1 leaves a.b.
        if (hv_obj_dict_get(globals, hv_obj_new_qstr(HV_QSTR___path__)) != HV_OBJ_NULL) {
            level--;
        }
        for (; level > 0; level--) {
            while (base_len > 0 && base[base_len - 1] != '.') {
                base_len--;
            }
            if (base_len == 0) {
                hv_raise_msg(&hv_type_ImportError, HV_ERROR_TEXT("can't perform relative import"));
            }
            base_len--;
        }
        if (base_len == 0) {
            hv_raise_msg(&hv_type_ImportError, HV_ERROR_TEXT("can't perform relative import"));
        }
        // The joining dot is counted only when a name follows; from . import x passes an empty
        // name, and the base itself is then the module.
        size_t new_len = base_len + (mod_len > 0 ? 1 + mod_len : 0);
        char *buf = (char *)hv_pystack_alloc(new_len);
        memcpy(buf, base, base_len);
        if (mod_len > 0) {
            buf[base_len] = '.';
            memcpy(buf + base_len + 1, mod_str, mod_len);
        }
        full = qstr_from_strn(buf, new_len);
        hv_pystack_free(buf);
        // mod_str must move to the interned copy, since buf has just been given back.
        mod_str = qstr_str(full);
        mod_len = new_len;
    } else {
        if (mod_len == 0) {
            hv_raise_ValueError(nullptr);
        }
        full = hv_obj_str_get_qstr(module_name_obj);
    }
    hv_obj_t top = HV_OBJ_NULL, outer = HV_OBJ_NULL;
    size_t start = 0;
    // Imports the dotted name from the left, one prefix at a time. For a.b.c the calls get the
    // prefixes a, a.b and a.b.c with the components a, b and c, each result being the outer module
    // of the next. The loop runs to i == mod_len so that the last part, which no dot ends, is
    // handled too.
    for (size_t i = 0; i <= mod_len; i++) {
        if (i == mod_len || mod_str[i] == '.') {
            qstr prefix = qstr_from_strn(mod_str, i);
            qstr component = qstr_from_strn(mod_str + start, i - start);
            outer = process_import_at_level(prefix, component, outer, start == 0);
            if (top == HV_OBJ_NULL) {
                top = outer;
            }
            start = i + 1;
        }
    }
    (void)full;
    // import a.b binds a, so without a from-list the first module is returned; with one it is the
    // last, since the names are fetched from it.
    return fromlist == hv_const_none ? top : outer;
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(hv_builtin___import___obj, 1, 5, hv_builtin___import___default);
