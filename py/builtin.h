// The built-in namespace and the built-in modules: the objects other units refer to.
#pragma once

#include "py/obj.h"
#include "py/objdict.h"
#include "py/objfun.h"

// The builtins module's globals (a constant fixed map; stores go to the override dictionary).
extern const hv_obj_dict_t hv_module_builtins_globals;

extern const hv_obj_fun_builtin_var_t hv_builtin___build_class___obj;
extern const hv_obj_fun_builtin_var_t hv_builtin___import___obj;
extern const hv_obj_fun_builtin_var_t hv_builtin_open_obj;  // builtins.open and io.open
extern const hv_obj_fun_builtin_fixed_t hv_builtin_next_obj;
extern const hv_obj_fun_builtin_fixed_t hv_builtin_isinstance_obj;
extern const hv_obj_fun_builtin_fixed_t hv_builtin_issubclass_obj;
extern const hv_obj_fun_builtin_var_t hv_builtin_print_obj;
extern const hv_obj_fun_builtin_fixed_t hv_builtin_repr_obj;
extern const hv_obj_fun_builtin_fixed_t hv_builtin_len_obj;
extern const hv_obj_fun_builtin_fixed_t hv_builtin_iter_obj;
extern const hv_obj_fun_builtin_var_t hv_builtin_compile_obj;
extern const hv_obj_fun_builtin_var_t hv_builtin_eval_obj;
extern const hv_obj_fun_builtin_var_t hv_builtin_exec_obj;
extern const hv_obj_fun_builtin_var_t hv_builtin_dir_obj;
extern const hv_obj_fun_builtin_var_t hv_builtin_help_obj;
extern const hv_obj_fun_builtin_var_t hv_builtin_input_obj;
extern const hv_obj_fun_builtin_var_t hv_builtin_round_obj;
extern const hv_obj_fun_builtin_fixed_t hv_builtin_bin_obj;
extern const hv_obj_fun_builtin_fixed_t hv_builtin_hex_obj;
extern const hv_obj_fun_builtin_fixed_t hv_builtin_oct_obj;

hv_obj_t hv_builtin___import___default(size_t n_args, const hv_obj_t *args);
hv_obj_t hv_builtin___build_class__(size_t n_args, const hv_obj_t *args);

// The error-code table of the errno module: the text of a code, or null.
const char *hv_errno_to_str(hv_int_t errno_);
// The constant of an errno name (for the compiler's folding of errno.<NAME>); false when unknown.
bool hv_errno_lookup(qstr name, hv_int_t *value);
