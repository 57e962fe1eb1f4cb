// Raising exceptions from native code, and the pending (asynchronous) exception.
//
// Every raise helper ends with a non-local jump (py/nlr.h) and never returns. Messages are compressed
// formats written HV_ERROR_TEXT("..."); a null message raises the type without arguments.
#pragma once

#include <stdarg.h>

#include "py/hal.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "py/objexcept.h"

[[noreturn]] void hv_raise_o(hv_obj_t exc);  // raises an exception instance or class
[[noreturn]] void hv_raise_msg(const hv_obj_type_t *exc_type, hv_rom_error_text_t msg);
[[noreturn]] void hv_raise_msg_varg(const hv_obj_type_t *exc_type, hv_rom_error_text_t fmt, ...);
[[noreturn]] void hv_raise_msg_vlist(const hv_obj_type_t *exc_type, hv_rom_error_text_t fmt, va_list args);
[[noreturn]] void hv_raise_msg_str(const hv_obj_type_t *exc_type, const char *msg);
[[noreturn]] void hv_raise_type_arg(const hv_obj_type_t *exc_type, hv_obj_t arg);
[[noreturn]] void hv_raise_type(const hv_obj_type_t *exc_type);

[[noreturn]] void hv_raise_ValueError(hv_rom_error_text_t msg);
[[noreturn]] void hv_raise_TypeError(hv_rom_error_text_t msg);
[[noreturn]] void hv_raise_AttributeError(hv_rom_error_text_t msg);
[[noreturn]] void hv_raise_RuntimeError(hv_rom_error_text_t msg);
[[noreturn]] void hv_raise_IndexError(hv_rom_error_text_t msg);
[[noreturn]] void hv_raise_NotImplementedError(hv_rom_error_text_t msg);
[[noreturn]] void hv_raise_ConnectionError(hv_rom_error_text_t msg);
[[noreturn]] void hv_raise_ValueError_varg(hv_rom_error_text_t fmt, ...);
[[noreturn]] void hv_raise_TypeError_varg(hv_rom_error_text_t fmt, ...);
[[noreturn]] void hv_raise_IndexError_varg(hv_rom_error_text_t fmt, ...);
[[noreturn]] void hv_raise_RuntimeError_varg(hv_rom_error_text_t fmt, ...);
[[noreturn]] void hv_raise_NotImplementedError_varg(hv_rom_error_text_t fmt, ...);
[[noreturn]] void hv_raise_OverflowError_varg(hv_rom_error_text_t fmt, ...);
[[noreturn]] void hv_raise_StopIteration(hv_obj_t arg);  // null: without arguments
[[noreturn]] void hv_raise_OSError(int errno_);
[[noreturn]] void hv_raise_OSError_msg(hv_rom_error_text_t msg);
[[noreturn]] void hv_raise_OSError_errno_str(int errno_, hv_obj_t str);
[[noreturn]] void hv_raise_ZeroDivisionError(void);
[[noreturn]] void hv_raise_TypeError_int_conversion(hv_const_obj_t arg);
[[noreturn]] void hv_raise_recursion_depth(void);

// The pending exception: set from interrupt context, raised at the virtual machine's next check point.
void hv_sched_keyboard_interrupt(void);
enum : int {
    HV_HANDLE_PENDING_CALLBACKS_ONLY = 0,
    HV_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS = 1,
    HV_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS = 2,
};
void hv_handle_pending_internal(int behaviour);
inline void hv_handle_pending(bool raise_exc) {
    hv_handle_pending_internal(
        raise_exc ? HV_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS : HV_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
}
// ---- The runtime: operations through which the virtual machine and native code act on objects ----

#include "py/bc.h"
#include "py/state.h"
#include "py/objdict.h"

struct hv_lexer_t;

// Start-up and shut-down of the interpreter state (one per program run).
void hv_init(void);
void hv_deinit(void);

// Current namespaces.
inline hv_obj_dict_t *hv_locals_get(void) { return HV_STATE_THREAD(dict_locals); }
inline void hv_locals_set(hv_obj_dict_t *d) { HV_STATE_THREAD(dict_locals) = d; }
inline hv_obj_dict_t *hv_globals_get(void) { return HV_STATE_THREAD(dict_globals); }
inline void hv_globals_set(hv_obj_dict_t *d) { HV_STATE_THREAD(dict_globals) = d; }

// Where interned names were last found in maps, by map and name: a plain lookup of a name first tries the
// slot remembered here. The remembered slot is right exactly when it still holds the name (a map holds each
// key once, wherever growth or removal moved it), so the cache needs no invalidation and never changes a
// result; it only saves hashing and probing.
constexpr size_t HV_NAME_SLOT_CACHE_SIZE = 256;
extern uint16_t hv_name_slot_cache[HV_NAME_SLOT_CACHE_SIZE];

// hv_map_lookup(map, name, kind) for an interned name, remembered under `owner` and the name: maps that are
// alike (the members of instances of one class, filled in the same order) share their remembered slots.
inline hv_map_elem_t *hv_map_lookup_name_as(
    hv_map_t *map, const void *owner, qstr name, hv_map_lookup_kind_t kind = HV_MAP_LOOKUP) {
    hv_obj_t key = hv_obj_new_qstr(name);
    size_t line = (((uintptr_t)owner >> 2) ^ (name * 0x9E3779B1u >> 24)) & (HV_NAME_SLOT_CACHE_SIZE - 1);
    size_t slot = hv_name_slot_cache[line];
    if (slot < map->alloc && map->table[slot].key == key) {
        return &map->table[slot];
    }
    hv_map_elem_t *elem = hv_map_lookup(map, key, kind);
    if (elem != nullptr && size_t(elem - map->table) <= UINT16_MAX) {
        hv_name_slot_cache[line] = (uint16_t)(elem - map->table);
    }
    return elem;
}

// hv_map_lookup(map, name, kind) for an interned name; `kind` finds, or finds and adds when not found.
inline hv_map_elem_t *hv_map_lookup_name(hv_map_t *map, qstr name, hv_map_lookup_kind_t kind = HV_MAP_LOOKUP) {
    return hv_map_lookup_name_as(map, map, name, kind);
}

hv_obj_t hv_load_name(qstr qst);
hv_obj_t hv_load_global(qstr qst);
hv_obj_t hv_load_build_class(void);
void hv_store_name(qstr qst, hv_obj_t obj);
void hv_store_global(qstr qst, hv_obj_t obj);
void hv_delete_name(qstr qst);
void hv_delete_global(qstr qst);

// Operators (also declared for the core in py/obj.h).
hv_obj_t hv_unary_op(hv_unary_op_t op, hv_obj_t arg);
hv_obj_t hv_binary_op(hv_binary_op_t op, hv_obj_t lhs, hv_obj_t rhs);
// The special-method name of an operator (0 when it has none), for messages and class slots.
extern const uint16_t hv_unary_op_method_name[];
extern const uint16_t hv_binary_op_method_name[];

// Calls. `args` holds the positional arguments, then n_kw pairs (name as an interned-string word, value).
hv_obj_t hv_call_function_0(hv_obj_t fun);
hv_obj_t hv_call_function_1(hv_obj_t fun, hv_obj_t arg);
hv_obj_t hv_call_function_2(hv_obj_t fun, hv_obj_t arg1, hv_obj_t arg2);
hv_obj_t hv_call_function_n_kw(hv_obj_t fun, size_t n_args, size_t n_kw, const hv_obj_t *args);
// args[0] the function, args[1] self or null, then the arguments.
hv_obj_t hv_call_method_n_kw(size_t n_args, size_t n_kw, const hv_obj_t *args);
// The * and ** form: args = function, [self], positional values, kw pairs, star bit mask (small int);
// a ** argument travels among the kw pairs as (null, mapping).
hv_obj_t hv_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const hv_obj_t *args);
// Calls `meth` with `self` before the arguments.
hv_obj_t hv_call_method_self_n_kw(hv_obj_t meth, hv_obj_t self, size_t n_args, size_t n_kw, const hv_obj_t *args);

// Attributes. dest[0] = function or attribute (null: not found), dest[1] = self to bind, or null.
void hv_load_method(hv_obj_t base, qstr attr, hv_obj_t *dest);
void hv_load_method_maybe(hv_obj_t base, qstr attr, hv_obj_t *dest);
void hv_load_method_protected(hv_obj_t obj, qstr attr, hv_obj_t *dest, bool catch_all_exc);
void hv_load_super_method(qstr attr, hv_obj_t *dest);
hv_obj_t hv_load_attr(hv_obj_t base, qstr attr);
void hv_store_attr(hv_obj_t base, qstr attr, hv_obj_t val);  // a null value deletes
void hv_convert_member_lookup(hv_obj_t obj, const hv_obj_type_t *type, hv_obj_t member, hv_obj_t *dest);

// Iteration and unpacking.
hv_obj_t hv_getiter(hv_obj_t o, hv_obj_iter_buf_t *iter_buf);
hv_obj_t hv_iternext_allow_raise(hv_obj_t o);  // the stop marker, or StopIteration raised by __next__
hv_obj_t hv_iternext(hv_obj_t o);              // the stop marker at the end, never StopIteration
void hv_unpack_sequence(hv_obj_t seq, size_t num, hv_obj_t *items);
void hv_unpack_ex(hv_obj_t seq, size_t num, hv_obj_t *items);

// Imports.
hv_obj_t hv_import_name(qstr name, hv_obj_t fromlist, hv_obj_t level);
hv_obj_t hv_import_from(hv_obj_t module, qstr name);
void hv_import_all(hv_obj_t module);

// Raising and generators.
hv_obj_t hv_make_raise_obj(hv_obj_t o);
hv_vm_return_kind_t hv_resume(hv_obj_t self_in, hv_obj_t send_value, hv_obj_t throw_value, hv_obj_t *ret_val);

// Compiles the lexer's text and, with globals given, runs it in those namespaces (restored afterwards, also
// when an exception passes); with null globals answers the module function.
hv_obj_t hv_parse_compile_execute(
    struct hv_lexer_t *lex, int input_kind, hv_obj_dict_t *globals, hv_obj_dict_t *locals);

// Jump callbacks used with nlr_push_jump_callback.
typedef struct hv_nonlocal_globals_locals_t {
    nlr_jump_callback_node_t callback;
    hv_obj_dict_t *globals;
    hv_obj_dict_t *locals;
} hv_nonlocal_globals_locals_t;
void hv_globals_locals_set_from_nlr_jump_callback(void *ctx_in);
typedef struct hv_nonlocal_call_1_t {
    nlr_jump_callback_node_t callback;
    hv_obj_t func;
    hv_obj_t arg;
} hv_nonlocal_call_1_t;
void hv_call_function_1_from_nlr_jump_callback(void *ctx_in);

// Conversion of a str or bytes object to an interned name (TypeError otherwise).
qstr hv_obj_str_get_qstr(hv_obj_t self_in);

// Helpers for messages.
[[noreturn]] void hv_raise_NameError_local(void);
