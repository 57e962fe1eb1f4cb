// Raw code records and the module context: what the compiler hands to the virtual machine.
//
// One raw code per compiled scope (module, class body, function, lambda, comprehension). It holds the scope's
// code block (prelude + bytecode, see py/bc0.h and py/emitbc.cpp) and the raw codes of the scopes defined
// inside it, in the order of their MAKE_FUNCTION / MAKE_CLOSURE instructions. A function object is made from
// a raw code and a module context at run time (hv_make_function_from_proto_fun).
//
// Code block layout (all var-length fields as described in py/bc0.h):
//   signature  xSSSSEAA [xFSSKAED ...]  S = n_state - 1, E = exception depth, F = scope flags & 0x1F,
//                                       A = positional params (free variables included), K = keyword-only
//                                       params, D = positional defaults; low bits first
//   size       xIIIIIIC ...             I = bytes of name + argument names + line table, C = cell bytes
//   name       var-uint string index
//   arg names  one var-uint string index per positional and keyword-only parameter (`*` for free variables)
//   line table (bytes, lines) steps: 0LLBBBBB, or 1LLLBBBB LLLLLLLL
//   cells      one byte per cell local: its slot
//   bytecode
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

struct hv_obj_dict_t;

// Scope flags, shared by scopes, code blocks (signature F) and function objects.
enum : uint16_t {
    HV_SCOPE_FLAG_GENERATOR = 0x01,    // contains yield, or is async def
    HV_SCOPE_FLAG_VARKEYWORDS = 0x02,  // **kwargs
    HV_SCOPE_FLAG_VARARGS = 0x04,      // *args
    HV_SCOPE_FLAG_DEFKWARGS = 0x08,    // keyword-only defaults
    HV_SCOPE_FLAG_ASYNC = 0x10,        // async def
};

typedef enum {
    HV_CODE_UNIFIED = 1,  // not yet assigned
    HV_CODE_BYTECODE = 2,
} hv_raw_code_kind_t;

// Invariants: proto_fun_indicator is {0, 0} (tells a raw code apart from other prototype records); kind is
// HV_CODE_BYTECODE once fun_data is set; children has one entry per MAKE_FUNCTION/MAKE_CLOSURE child index.
typedef struct hv_raw_code_t {
    uint8_t proto_fun_indicator[2];
    uint8_t kind;
    uint8_t is_generator : 1;
    uint8_t is_async : 1;
    const uint8_t *fun_data;
    struct hv_raw_code_t **children;
} hv_raw_code_t;
static_assert(sizeof(hv_raw_code_t) == 12, "a raw code record is 12 bytes");

// The tables a module's bytecode indexes: string indices (16-bit qstr numbers; index 0 is the source file
// name) and constant objects (everything that is neither a small integer nor an interned string).
typedef struct hv_module_constants_t {
    uint16_t *qstr_table;
    hv_obj_t *obj_table;
} hv_module_constants_t;

// The module context of compiled code: the module object part (type `module`, its globals dictionary) and
// the constants part. Both tables live in one heap block: the 16-bit table rounded up to whole words, then
// the object table.
typedef struct hv_module_context_t {
    hv_obj_base_t base;
    struct hv_obj_dict_t *globals;
    hv_module_constants_t constants;
} hv_module_context_t;

// What the emitter produces and the VM consumes.
hv_raw_code_t *hv_emit_glue_new_raw_code(void);  // zeroed, kind HV_CODE_UNIFIED
void hv_emit_glue_assign_bytecode(
    hv_raw_code_t *rc, const uint8_t *code, hv_raw_code_t **children, uint16_t scope_flags);

// Makes a function object from a bytecode raw code. `def_args` is null or points at two words: the tuple of
// positional defaults (or null) and the dict of keyword-only defaults (or null). Generator and async raw
// codes give the generator-function and coroutine-function wrapper types.
hv_obj_t hv_make_function_from_proto_fun(
    const hv_raw_code_t *rc, const hv_module_context_t *context, const hv_obj_t *def_args);
// Low 8 bits of n_closed_over: number of cells; bit 8: `args` starts with the two default words.
hv_obj_t hv_make_closure_from_proto_fun(
    const hv_raw_code_t *rc, const hv_module_context_t *context, hv_uint_t n_closed_over, const hv_obj_t *args);
