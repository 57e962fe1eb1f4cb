// compile, eval and exec, and the code objects compile makes.
#include "py/builtin.h"
#include "py/lexer.h"
#include "py/objstr.h"
#include "py/parse.h"
#include "py/runtime.h"

namespace {

// What compile returns. eval_exec_helper recognises it by its type and calls the stored function,
// so a source compiled once can be run many times without parsing it again.
typedef struct hv_obj_code_t {
    hv_obj_base_t base;
    hv_obj_t module_fun;  // the compiled module function
} hv_obj_code_t;

// Serves as the tag that tells code objects from source text.
HV_DEFINE_CONST_OBJ_TYPE(hv_type_code, HV_QSTR_code, 0);

hv_obj_t builtin_compile(size_t n_args, const hv_obj_t *args) {
    (void)n_args;
    size_t len;
    const char *str = hv_obj_str_get_data(args[0], &len);
    qstr filename = hv_obj_str_get_qstr(args[1]);
    qstr mode = hv_obj_str_get_qstr(args[2]);
    hv_parse_input_kind_t kind;
    // Interned strings are equal exactly when their qstr numbers are, so the mode needs no text
    // comparison.
    if (mode == HV_QSTR_exec) {
        kind = HV_PARSE_FILE_INPUT;
    } else if (mode == HV_QSTR_eval) {
        kind = HV_PARSE_EVAL_INPUT;
    } else if (mode == HV_QSTR_single) {
        kind = HV_PARSE_SINGLE_INPUT;
    } else {
        hv_raise_ValueError(HV_ERROR_TEXT("bad compile mode"));
    }
    hv_lexer_t *lex = hv_lexer_new_from_str_len(filename, str, len, 0);
    hv_obj_code_t *code = hv_obj_malloc(hv_obj_code_t, &hv_type_code);
    // Null namespaces ask for the compiled function back instead of running it; eval or exec
    // supplies the namespaces later.
    code->module_fun = hv_parse_compile_execute(lex, kind, nullptr, nullptr);
    return HV_OBJ_FROM_PTR(code);
}

// The shared body of eval and exec.
hv_obj_t eval_exec_helper(size_t n_args, const hv_obj_t *args, hv_parse_input_kind_t kind) {
    // Without arguments the code runs in the caller's namespaces. A globals dict alone replaces
    // both, a locals dict then overrides just the second, and None counts as not given.
    hv_obj_dict_t *globals = hv_globals_get();
    hv_obj_dict_t *locals = hv_locals_get();
    if (n_args > 1 && args[1] != hv_const_none) {
        if (!hv_obj_is_type(args[1], &hv_type_dict)) {
            hv_raise_TypeError(nullptr);
        }
        globals = locals = (hv_obj_dict_t *)args[1];
    }
    if (n_args > 2 && args[2] != hv_const_none) {
        if (!hv_obj_is_type(args[2], &hv_type_dict)) {
            hv_raise_TypeError(nullptr);
        }
        locals = (hv_obj_dict_t *)args[2];
    }
    // `kind` has no effect on this path, since the mode was fixed when compile parsed the source.
    if (hv_obj_is_type(args[0], &hv_type_code)) {
        hv_obj_t fun = ((hv_obj_code_t *)args[0])->module_fun;
        // The namespaces are swapped for the call and restored afterwards, also when an exception passes.
        hv_nonlocal_globals_locals_t ctx;
        // The old namespaces must be saved before the callback is registered, as it restores from
        // these fields.
        ctx.globals = hv_globals_get();
        ctx.locals = hv_locals_get();
        nlr_push_jump_callback(&ctx.callback, hv_globals_locals_set_from_nlr_jump_callback);
        hv_globals_set(globals);
        hv_locals_set(locals);
        // A bytecode function finds its globals through its module context, so switching the
        // thread's namespace alone wouldn't reach it.
        if (hv_obj_is_type(fun, &hv_type_fun_bc)) {
            hv_module_context_t *context = (hv_module_context_t *)((hv_obj_fun_bc_t *)fun)->context;
            context->globals = globals;
        }
        hv_obj_t ret = hv_call_function_0(fun);
        // True runs the callback as well as removing it, so a normal return also restores the
        // namespaces.
        nlr_pop_jump_callback(true);
        return ret;
    }
    hv_buffer_info_t bufinfo;
    hv_get_buffer_raise(args[0], &bufinfo, HV_BUFFER_READ);
    hv_lexer_t *lex = hv_lexer_new_from_str_len(HV_QSTR__lt_string_gt_, (const char *)bufinfo.buf, bufinfo.len, 0);
    return hv_parse_compile_execute(lex, kind, globals, locals);
}

hv_obj_t builtin_eval(size_t n_args, const hv_obj_t *args) {
    return eval_exec_helper(n_args, args, HV_PARSE_EVAL_INPUT);
}

hv_obj_t builtin_exec(size_t n_args, const hv_obj_t *args) {
    return eval_exec_helper(n_args, args, HV_PARSE_FILE_INPUT);
}

}  // namespace

// Arguments four to six are accepted and ignored.
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(hv_builtin_compile_obj, 3, 6, builtin_compile);
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(hv_builtin_eval_obj, 1, 3, builtin_eval);
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(hv_builtin_exec_obj, 1, 3, builtin_exec);
