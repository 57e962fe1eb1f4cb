// The bytecode emitter, driven by the compiler (py/compile.cpp) once per pass over each scope.
//
// Passes: the scope pass writes nothing; the stack-size pass tracks the value-stack depth and records label
// offsets with every jump in its long form; the code-size pass sizes the prelude and the bytecode with jumps
// shortened where the previous pass's layout allows, then allocates the code block; emit passes write it,
// repeated while jumps keep getting shorter. After an unconditional jump, return or raise, code up to the
// next label is unreachable and is not written (`suppress`).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/map.h"
#include "py/scope.h"

typedef enum : uint8_t {
    HV_PASS_SCOPE = 1,
    HV_PASS_STACK_SIZE = 2,
    HV_PASS_CODE_SIZE = 3,
    HV_PASS_EMIT = 4,
} pass_kind_t;

// Kinds passed to the emitter.
enum : uint8_t {
    HV_EMIT_STAR_FLAG_SINGLE = 0x01,  // call with *args
    HV_EMIT_STAR_FLAG_DOUBLE = 0x02,  // call with **kwargs
};
enum : uint8_t {
    HV_EMIT_IDOP_LOCAL_FAST = 0,
    HV_EMIT_IDOP_LOCAL_DEREF = 1,
};
enum : uint8_t {
    HV_EMIT_IDOP_GLOBAL_NAME = 0,
    HV_EMIT_IDOP_GLOBAL_GLOBAL = 1,
};
enum : uint8_t {
    HV_EMIT_SUBSCR_LOAD = 0,
    HV_EMIT_SUBSCR_STORE = 1,
    HV_EMIT_SUBSCR_DELETE = 2,
};
enum : uint8_t {
    HV_EMIT_ATTR_LOAD = 0,
    HV_EMIT_ATTR_STORE = 1,
    HV_EMIT_ATTR_DELETE = 2,
};
enum : uint8_t {
    HV_EMIT_SETUP_BLOCK_WITH = 0,
    HV_EMIT_SETUP_BLOCK_EXCEPT = 1,
    HV_EMIT_SETUP_BLOCK_FINALLY = 2,
};
enum : uint8_t {
    HV_EMIT_BUILD_TUPLE = 0,
    HV_EMIT_BUILD_LIST = 1,
    HV_EMIT_BUILD_MAP = 2,
    HV_EMIT_BUILD_SET = 3,
    HV_EMIT_BUILD_SLICE = 4,
};
enum : uint8_t {
    HV_EMIT_YIELD_VALUE = 0,
    HV_EMIT_YIELD_FROM = 1,
};
enum : uint8_t {
    HV_EMIT_IMPORT_NAME = 0,
    HV_EMIT_IMPORT_FROM = 1,
    HV_EMIT_IMPORT_STAR = 2,
};

// A break label of a `for` loop carries this bit: leaving the loop also drops its iterator state.
inline constexpr unsigned HV_EMIT_BREAK_FROM_FOR = 0x8000;

// A growable array of constant objects, in order of first use (the module's obj_table).
typedef struct hv_emit_const_list_t {
    size_t alloc;
    size_t len;
    hv_obj_t *items;
} hv_emit_const_list_t;

// State shared by all scopes of one compilation.
typedef struct hv_emit_common_t {
    pass_kind_t pass;
    uint16_t ct_cur_child;     // next child index in the scope being compiled
    hv_raw_code_t **children;  // the scope's child raw codes (from the code-size pass on)
    hv_map_t qstr_map;         // qstr word -> string index (small int); index 0 is the source file
    hv_emit_const_list_t const_obj_list;
} hv_emit_common_t;

typedef struct emit_t emit_t;

emit_t *emit_bc_new(hv_emit_common_t *emit_common);
void emit_bc_set_max_num_labels(emit_t *emit, size_t max_num_labels);
void emit_bc_free(emit_t *emit);

// String and constant indices of the module.
void hv_emit_common_init(hv_emit_common_t *emit_common, qstr source_file);
size_t hv_emit_common_use_qstr(hv_emit_common_t *emit_common, qstr qst);
size_t hv_emit_common_use_const_obj(hv_emit_common_t *emit_common, hv_obj_t const_obj);

// Identifier handling shared by the compiler's passes: pass 1 records, later passes emit by kind.
void hv_emit_common_get_id_for_modification(scope_t *scope, qstr qst);
void hv_emit_common_load_id(emit_t *emit, scope_t *scope, qstr qst);
void hv_emit_common_store_id(emit_t *emit, scope_t *scope, qstr qst);
void hv_emit_common_delete_id(emit_t *emit, scope_t *scope, qstr qst);

// The operations. `label` arguments are label numbers (below the maximum set above), possibly with
// HV_EMIT_BREAK_FROM_FOR where noted.
void hv_emit_bc_start_pass(emit_t *emit, pass_kind_t pass, scope_t *scope);
bool hv_emit_bc_end_pass(emit_t *emit);  // true when the pass is complete (no further emit pass needed)
bool hv_emit_bc_last_emit_was_return_value(emit_t *emit);
void hv_emit_bc_adjust_stack_size(emit_t *emit, int delta);
void hv_emit_bc_set_source_line(emit_t *emit, size_t line);

void hv_emit_bc_load_local(emit_t *emit, qstr qst, size_t local_num, int kind);
void hv_emit_bc_load_global(emit_t *emit, qstr qst, int kind);
void hv_emit_bc_store_local(emit_t *emit, qstr qst, size_t local_num, int kind);
void hv_emit_bc_store_global(emit_t *emit, qstr qst, int kind);
void hv_emit_bc_delete_local(emit_t *emit, qstr qst, size_t local_num, int kind);
void hv_emit_bc_delete_global(emit_t *emit, qstr qst, int kind);

void hv_emit_bc_label_assign(emit_t *emit, unsigned label);
void hv_emit_bc_import(emit_t *emit, qstr qst, int kind);
void hv_emit_bc_load_const_tok(emit_t *emit, unsigned tok);
void hv_emit_bc_load_const_small_int(emit_t *emit, hv_int_t arg);
void hv_emit_bc_load_const_str(emit_t *emit, qstr qst);
void hv_emit_bc_load_const_obj(emit_t *emit, hv_obj_t obj);
void hv_emit_bc_load_null(emit_t *emit);
void hv_emit_bc_load_method(emit_t *emit, qstr qst, bool is_super);
void hv_emit_bc_load_build_class(emit_t *emit);
void hv_emit_bc_subscr(emit_t *emit, int kind);
void hv_emit_bc_attr(emit_t *emit, qstr qst, int kind);
void hv_emit_bc_dup_top(emit_t *emit);
void hv_emit_bc_dup_top_two(emit_t *emit);
void hv_emit_bc_pop_top(emit_t *emit);
void hv_emit_bc_rot_two(emit_t *emit);
void hv_emit_bc_rot_three(emit_t *emit);
void hv_emit_bc_jump(emit_t *emit, unsigned label);
void hv_emit_bc_pop_jump_if(emit_t *emit, bool cond, unsigned label);
void hv_emit_bc_jump_if_or_pop(emit_t *emit, bool cond, unsigned label);
void hv_emit_bc_unwind_jump(emit_t *emit, unsigned label, size_t except_depth);
void hv_emit_bc_setup_block(emit_t *emit, unsigned label, int kind);
void hv_emit_bc_with_cleanup(emit_t *emit, unsigned label);
void hv_emit_bc_end_finally(emit_t *emit);
void hv_emit_bc_get_iter(emit_t *emit, bool use_stack);
void hv_emit_bc_for_iter(emit_t *emit, unsigned label);
void hv_emit_bc_for_iter_end(emit_t *emit);
void hv_emit_bc_pop_except_jump(emit_t *emit, unsigned label, bool within_exc_handler);
void hv_emit_bc_unary_op(emit_t *emit, hv_unary_op_t op);
void hv_emit_bc_binary_op(emit_t *emit, hv_binary_op_t op);
void hv_emit_bc_build(emit_t *emit, size_t n_args, int kind);
void hv_emit_bc_store_map(emit_t *emit);
void hv_emit_bc_store_comp(emit_t *emit, scope_kind_t kind, size_t collection_stack_index);
void hv_emit_bc_unpack_sequence(emit_t *emit, size_t n_args);
void hv_emit_bc_unpack_ex(emit_t *emit, size_t n_left, size_t n_right);
void hv_emit_bc_make_function(emit_t *emit, scope_t *scope, size_t n_pos_defaults, size_t n_kw_defaults);
void hv_emit_bc_make_closure(
    emit_t *emit, scope_t *scope, size_t n_closed_over, size_t n_pos_defaults, size_t n_kw_defaults);
void hv_emit_bc_call_function(emit_t *emit, size_t n_positional, size_t n_keyword, unsigned star_flags);
void hv_emit_bc_call_method(emit_t *emit, size_t n_positional, size_t n_keyword, unsigned star_flags);
void hv_emit_bc_return_value(emit_t *emit);
void hv_emit_bc_raise_varargs(emit_t *emit, size_t n_args);
void hv_emit_bc_yield(emit_t *emit, int kind);
void hv_emit_bc_start_except_handler(emit_t *emit);
void hv_emit_bc_end_except_handler(emit_t *emit);
