// Function objects: built-in (native) functions, bytecode functions, closures and cells.
//
// Built-in functions are constant records of five kinds: fixed arity 0 to 3 (positional only) and variable,
// whose signature word (py/argcheck.h) carries the counts and whether keywords are accepted. The call slot
// checks the counts before the C function runs. Define them with the HV_DEFINE_CONST_FUN_OBJ_* macros.
#pragma once

#include "py/bc.h"
#include "py/emitglue.h"
#include "py/map.h"
#include "py/obj.h"
#include "py/argcheck.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

typedef hv_obj_t (*hv_fun_0_t)(void);
typedef hv_obj_t (*hv_fun_2_t)(hv_obj_t, hv_obj_t);
typedef hv_obj_t (*hv_fun_3_t)(hv_obj_t, hv_obj_t, hv_obj_t);
typedef hv_obj_t (*hv_fun_var_t)(size_t n, const hv_obj_t *args);
typedef hv_obj_t (*hv_fun_kw_t)(size_t n, const hv_obj_t *args, hv_map_t *kw_args);

typedef struct hv_obj_fun_builtin_fixed_t {
    hv_obj_base_t base;
    union {
        hv_fun_0_t _0;
        hv_fun_1_t _1;
        hv_fun_2_t _2;
        hv_fun_3_t _3;
    } fun;
} hv_obj_fun_builtin_fixed_t;

typedef struct hv_obj_fun_builtin_var_t {
    hv_obj_base_t base;
    uint32_t sig;  // HV_OBJ_FUN_MAKE_SIG
    union {
        hv_fun_var_t var;
        hv_fun_kw_t kw;
    } fun;
} hv_obj_fun_builtin_var_t;

extern const hv_obj_type_t hv_type_fun_builtin_0;
extern const hv_obj_type_t hv_type_fun_builtin_1;
extern const hv_obj_type_t hv_type_fun_builtin_2;
extern const hv_obj_type_t hv_type_fun_builtin_3;
extern const hv_obj_type_t hv_type_fun_builtin_var;

#define HV_DEFINE_CONST_FUN_OBJ_0(obj_name, fun_name) \
    const hv_obj_fun_builtin_fixed_t obj_name = {{&hv_type_fun_builtin_0}, {._0 = fun_name}}
#define HV_DEFINE_CONST_FUN_OBJ_1(obj_name, fun_name) \
    const hv_obj_fun_builtin_fixed_t obj_name = {{&hv_type_fun_builtin_1}, {._1 = fun_name}}
#define HV_DEFINE_CONST_FUN_OBJ_2(obj_name, fun_name) \
    const hv_obj_fun_builtin_fixed_t obj_name = {{&hv_type_fun_builtin_2}, {._2 = fun_name}}
#define HV_DEFINE_CONST_FUN_OBJ_3(obj_name, fun_name) \
    const hv_obj_fun_builtin_fixed_t obj_name = {{&hv_type_fun_builtin_3}, {._3 = fun_name}}
#define HV_DEFINE_CONST_FUN_OBJ_VAR(obj_name, n_args_min, fun_name) \
    const hv_obj_fun_builtin_var_t obj_name = { \
        {&hv_type_fun_builtin_var}, HV_OBJ_FUN_MAKE_SIG(n_args_min, HV_OBJ_FUN_ARGS_MAX, false), {.var = fun_name}}
#define HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(obj_name, n_args_min, n_args_max, fun_name) \
    const hv_obj_fun_builtin_var_t obj_name = { \
        {&hv_type_fun_builtin_var}, HV_OBJ_FUN_MAKE_SIG(n_args_min, n_args_max, false), {.var = fun_name}}
#define HV_DEFINE_CONST_FUN_OBJ_KW(obj_name, n_args_min, fun_name) \
    const hv_obj_fun_builtin_var_t obj_name = { \
        {&hv_type_fun_builtin_var}, HV_OBJ_FUN_MAKE_SIG(n_args_min, HV_OBJ_FUN_ARGS_MAX, true), {.kw = fun_name}}

// Constant table words.
#define HV_ROM_QSTR(q) (HV_OBJ_FROM_WORD(((hv_uint_t)(q) << 4) | 6))
#define HV_ROM_INT(i) (HV_OBJ_FROM_WORD(((hv_uint_t)(i) << 1) | 1))
#define HV_ROM_PTR(p) ((hv_obj_t)(p))
typedef hv_map_elem_t hv_rom_map_elem_t;
// A constant dict over a table of hv_rom_map_elem_t (a fixed, ordered map searched linearly).
#define HV_DEFINE_CONST_DICT(dict_name, table_name) \
    const hv_obj_dict_t dict_name = { \
        {&hv_type_dict}, {HV_MAP_FIXED_HEADER(HV_ARRAY_SIZE(table_name)), .table = (hv_map_elem_t *)(table_name)}}

// ---- Bytecode functions ----

// `extra_args` holds the positional defaults in order, then the keyword-only defaults dict when the code
// block's scope flags carry HV_SCOPE_FLAG_DEFKWARGS.
typedef struct hv_obj_fun_bc_t {
    hv_obj_base_t base;  // function, or the generator / coroutine function wrapper
    const hv_module_context_t *context;
    hv_raw_code_t *const *child_table;
    const uint8_t *bytecode;
    hv_obj_t extra_args[];
} hv_obj_fun_bc_t;

extern const hv_obj_type_t hv_type_fun_bc;
// The print and attribute slots of bytecode functions (shared with the generator-function wrappers).
void hv_obj_fun_bc_print(const struct hv_print_t *print, hv_obj_t o_in, hv_print_kind_t kind);
void hv_obj_fun_bc_attr(hv_obj_t self_in, qstr attr, hv_obj_t *dest);
// The call slot of bytecode functions; the machine calls it directly for a call of one. Defined beside the
// machine, which runs the frame inside it.
hv_obj_t hv_obj_fun_bc_call(hv_obj_t self_in, size_t n_args, size_t n_kw, const hv_obj_t *args);
// The two halves of that call. The frame lives on the Python stack; a non-local return restores the
// Python-stack pointer, so the frame is freed on both paths without a destructor. Enter checks the C stack
// first, builds the frame, binds the arguments and switches to the function's globals; leave switches back,
// frees the frame and returns the result or raises the exception of a frame that ended with one.
hv_code_state_t *hv_obj_fun_bc_enter(hv_obj_fun_bc_t *self, size_t n_args, size_t n_kw, const hv_obj_t *args);
// Inline: every call returns through it.
inline hv_obj_t hv_obj_fun_bc_leave(hv_code_state_t *code_state, hv_vm_return_kind_t kind) {
    hv_globals_set(code_state->old_globals);
    hv_obj_t result = kind == HV_VM_RETURN_NORMAL ? *code_state->sp : code_state->state[0];
    hv_pystack_free(code_state);
    if (kind == HV_VM_RETURN_NORMAL) {
        return result;
    }
    hv_raise_o(result);
}

typedef struct hv_obj_closure_t {
    hv_obj_base_t base;
    hv_obj_t fun;
    size_t n_closed;
    hv_obj_t closed[];
} hv_obj_closure_t;
extern const hv_obj_type_t hv_type_closure;

typedef struct hv_obj_cell_t {
    hv_obj_base_t base;
    hv_obj_t obj;  // null when unbound
} hv_obj_cell_t;
extern const hv_obj_type_t hv_type_cell;

hv_obj_t hv_obj_new_cell(hv_obj_t obj);
inline hv_obj_t hv_obj_cell_get(hv_obj_t self_in) { return ((hv_obj_cell_t *)self_in)->obj; }
inline void hv_obj_cell_set(hv_obj_t self_in, hv_obj_t obj) { ((hv_obj_cell_t *)self_in)->obj = obj; }

// The function's name (from its prelude) and the closure helper.
qstr hv_obj_fun_get_name(hv_const_obj_t fun);
hv_obj_t hv_obj_new_closure(hv_obj_t fun, size_t n_closed, const hv_obj_t *closed);

// A built-in method fetched from its native type without an instance: calling it checks the type of the
// first argument.
typedef struct hv_obj_checked_fun_t {
    hv_obj_base_t base;
    const hv_obj_type_t *type;
    hv_obj_t fun;
} hv_obj_checked_fun_t;
extern const hv_obj_type_t hv_type_checked_fun;
