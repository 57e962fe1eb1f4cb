// The traceback module: printing and formatting exceptions with their tracebacks and chains.
#include "py/builtin.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"

namespace {

// Prints an exception to the platform output or a file object, or collects the same text into a
// list, and defines two tiny modules beside that. Both entry points parse their arguments with one
// table and hand a print target to print_exception_common. That function overrides the traceback
// and chain on the exception object itself for the time of printing, then puts them back.
enum { ARG_exc, ARG_value, ARG_tb, ARG_limit, ARG_file, ARG_chain };
// Rows follow the order of the ARG_ enum, which indexes the parsed values. A null default for
// value and tb marks an argument not given, since None has a meaning of its own for tb.
const hv_arg_t allowed_args[] = {
    {HV_QSTR_, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
    {HV_QSTR_value, HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
    {HV_QSTR_tb, HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
    {HV_QSTR_limit, HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
    {HV_QSTR_file, HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
    {HV_QSTR_chain, HV_ARG_BOOL, {.u_bool = true}},
};

// dest is the pair filled in by the method load; it fills the first two call slots, and the text
// is the single positional argument.
void write_method_strn(void *data, const char *str, size_t len) {
    hv_obj_t *dest = (hv_obj_t *)data;
    hv_obj_t args[3] = {dest[0], dest[1], hv_obj_new_str(str, len)};
    hv_call_method_n_kw(1, 0, args);
}

// Restores what printing changed on the exception when an exception passes.
struct restore_t {
    // Stays the first member: its address is what gets registered, and restore_exception casts the
    // pointer it receives to the whole restore_t.
    nlr_jump_callback_node_t callback;
    hv_obj_exception_t *exc;
    hv_obj_traceback_t *traceback;
    hv_obj_exception_t *cause;
    hv_obj_exception_t *context;
};
void restore_exception(void *ctx_in) {
    restore_t *ctx = (restore_t *)ctx_in;
    ctx->exc->traceback = ctx->traceback;
    ctx->exc->cause = ctx->cause;
    ctx->exc->context = ctx->context;
}

// A given value wins over the first argument, so both the (exc) and the (type, value, tb) call
// forms work.
void print_exception_common(const hv_print_t *print, hv_arg_val_t *args) {
    hv_obj_t exc = args[ARG_value].u_obj != HV_OBJ_NULL ? args[ARG_value].u_obj : args[ARG_exc].u_obj;
    if (!hv_obj_is_exception_instance(exc)) {
        hv_raise_TypeError(HV_ERROR_TEXT("invalid exception"));
    }
    // Converted before anything on the exception is changed; None becomes 0.
    hv_int_t limit = args[ARG_limit].u_obj == hv_const_none ? 0 : hv_obj_get_int(args[ARG_limit].u_obj);
    hv_obj_exception_t *native = hv_obj_exception_get_native(exc);
    restore_t ctx;
    ctx.exc = native;
    ctx.traceback = native->traceback;
    ctx.cause = native->cause;
    ctx.context = native->context;
    // Registered ahead of the first change, so a rejected tb or a failing write still restores the
    // exception. ctx is on this stack frame, so the callback must be popped before returning.
    nlr_push_jump_callback(&ctx.callback, restore_exception);
    if (!args[ARG_chain].u_bool) {
        native->cause = nullptr;
        native->context = nullptr;
    }
    hv_obj_t tb = args[ARG_tb].u_obj;
    if (tb != HV_OBJ_NULL) {
        // Once tb is given, None or a limit of 0 selects the empty traceback; without tb the
        // exception keeps its own.
        if (tb == hv_const_none || args[ARG_limit].u_obj == HV_OBJ_NEW_SMALL_INT(0)) {
            native->traceback = const_cast<hv_obj_traceback_t *>(&hv_const_empty_traceback_obj);
        } else {
            native->traceback = (hv_obj_traceback_t *)hv_arg_validate_type(tb, &hv_type_traceback, HV_QSTR_tb);
        }
    }
    hv_obj_print_exception_with_limit(print, exc, limit);
    // Passing true also runs restore_exception, so the normal path undoes the changes as well.
    nlr_pop_jump_callback(true);
}

hv_obj_t traceback_print_exception(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed_args)];
    hv_arg_parse_all(n_args, pos_args, kw_args, HV_ARRAY_SIZE(allowed_args), allowed_args, args);
    // file_print keeps a pointer to dest, so both must live until printing ends.
    hv_obj_t dest[2];
    hv_print_t file_print;
    const hv_print_t *print = &hv_plat_print;
    if (args[ARG_file].u_obj != hv_const_none) {
        hv_load_method_protected(args[ARG_file].u_obj, HV_QSTR_write, dest, false);
        if (dest[0] == HV_OBJ_NULL) {
            hv_raise_OSError_msg(HV_ERROR_TEXT("stream operation not supported"));
        }
        file_print = {dest, write_method_strn};
        print = &file_print;
    }
    print_exception_common(print, args);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(traceback_print_exception_obj, 1, traceback_print_exception);

hv_obj_t traceback_format_exception(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed_args)];
    hv_arg_parse_all(n_args, pos_args, kw_args, HV_ARRAY_SIZE(allowed_args), allowed_args, args);
    // The shared table accepts file, so it is refused here by hand; an explicit None passes as not
    // given.
    if (args[ARG_file].u_obj != hv_const_none) {
        hv_raise_TypeError_varg(HV_ERROR_TEXT("unexpected keyword argument '%q'"), HV_QSTR_file);
    }
    vstr_t vstr;
    hv_print_t print;
    vstr_init_print(&vstr, 64, &print);
    print_exception_common(&print, args);
    hv_obj_t text = hv_obj_new_str_from_vstr(&vstr);
    // The whole text becomes one list element, however many lines it has.
    return hv_obj_new_list(1, &text);
}
HV_DEFINE_CONST_FUN_OBJ_KW(traceback_format_exception_obj, 1, traceback_format_exception);

const hv_rom_map_elem_t traceback_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_traceback)},
    {HV_ROM_QSTR(HV_QSTR_format_exception), HV_ROM_PTR(&traceback_format_exception_obj)},
    {HV_ROM_QSTR(HV_QSTR_print_exception), HV_ROM_PTR(&traceback_print_exception_obj)},
};
HV_DEFINE_CONST_DICT(traceback_globals, traceback_globals_table);

// __future__ has nothing but its name; halvyn offers `const` (the identity: the compiler folds it).
const hv_rom_map_elem_t future_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR___future__)},
};
HV_DEFINE_CONST_DICT(future_globals, future_globals_table);

hv_obj_t halvyn_const(hv_obj_t o) { return o; }
HV_DEFINE_CONST_FUN_OBJ_1(halvyn_const_obj, halvyn_const);
const hv_rom_map_elem_t halvyn_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_halvyn)},
    {HV_ROM_QSTR(HV_QSTR_const), HV_ROM_PTR(&halvyn_const_obj)},
};
HV_DEFINE_CONST_DICT(halvyn_globals, halvyn_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_traceback, traceback_globals);
HV_REGISTER_MODULE(traceback, hv_module_traceback);
HV_DEFINE_BUILTIN_MODULE(hv_module___future__, future_globals);
HV_REGISTER_MODULE(__future__, hv_module___future__);
HV_DEFINE_BUILTIN_MODULE(hv_module_halvyn, halvyn_globals);
HV_REGISTER_MODULE(halvyn, hv_module_halvyn);
