// The frame of one bytecode activation and the decoding of a code block's prelude.
//
// A frame (hv_code_state_t) is allocated by whoever runs the code: on the Python stack for a plain call, inside
// the generator object for a generator. Its `state` array holds the local slots at the top (local i is
// state[n_state - 1 - i]) and the value stack growing upward from state[0]; directly after `state` lie the
// exception blocks (as many as the signature's exception depth).
//
// Invariants while the frame is live: state[0] - 1 <= sp < state + n_state; ip points into the bytecode of
// fun_bc (or is null for a finished generator); exc_sp_idx blocks are active.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/emitglue.h"
#include "py/obj.h"
#include "py/objdict.h"

struct hv_obj_fun_bc_t;

// One exception block. val_sp carries bit 1 for with and finally blocks.
typedef struct hv_exc_stack_t {
    const uint8_t *handler;
    hv_obj_t *val_sp;
    hv_obj_t prev_exc;  // the exception this block is handling, or null
} hv_exc_stack_t;
static_assert(sizeof(hv_exc_stack_t) == 12, "an exception block is 3 words");

typedef struct hv_code_state_t {
    struct hv_obj_fun_bc_t *fun_bc;
    const uint8_t *ip;
    hv_obj_t *sp;
    uint16_t n_state;
    uint16_t exc_sp_idx;
    hv_obj_dict_t *old_globals;
    hv_obj_t state[];
} hv_code_state_t;

typedef enum {
    HV_VM_RETURN_NORMAL = 0,
    HV_VM_RETURN_YIELD = 1,
    HV_VM_RETURN_EXCEPTION = 2,
} hv_vm_return_kind_t;

// The signature of a code block.
typedef struct hv_bytecode_prelude_t {
    size_t n_state;
    size_t n_exc_stack;
    unsigned scope_flags;
    size_t n_pos_args;
    size_t n_kwonly_args;
    size_t n_def_pos_args;
    size_t n_info;  // bytes of name, argument names and line table
    size_t n_cell;
    qstr qstr_block_name_idx;  // string index of the scope's name
    const uint8_t *arg_names;  // var-uint string indices, one per parameter
    const uint8_t *line_info;
    const uint8_t *line_info_top;
    const uint8_t *cells;      // n_cell slot bytes
    const uint8_t *opcodes;    // the first instruction
} hv_bytecode_prelude_t;

// Var-uint helpers.
inline size_t hv_decode_uint(const uint8_t **ptr) {
    size_t unum = 0;
    uint8_t val;
    const uint8_t *p = *ptr;
    do {
        val = *p++;
        unum = (unum << 7) | (val & 0x7f);
    } while ((val & 0x80) != 0);
    *ptr = p;
    return unum;
}
inline size_t hv_decode_uint_value(const uint8_t *ptr) {
    return hv_decode_uint(&ptr);
}
inline const uint8_t *hv_decode_uint_skip(const uint8_t *ptr) {
    while ((*ptr++) & 0x80) {
    }
    return ptr;
}
// Writes `val` through `allocator`, which returns room for n bytes.
void hv_encode_uint(void *env, uint8_t *(*allocator)(void *env, size_t n), size_t val);

// Decodes the signature only (advances *ip past it).
void hv_bytecode_decode_signature(const uint8_t **ip, size_t *n_state, size_t *n_exc_stack, unsigned *scope_flags,
    size_t *n_pos_args, size_t *n_kwonly_args, size_t *n_def_pos_args);
// Decodes the whole prelude of a code block.
void hv_bytecode_prelude_decode(const uint8_t *code, hv_bytecode_prelude_t *prelude);
// Source line of the instruction at byte offset `bc_offset` from the first instruction.
size_t hv_bytecode_get_source_line(const uint8_t *line_info, const uint8_t *line_info_top, size_t bc_offset);

// Binds call arguments to the frame's slots (see the runtime's call protocol). code_state->fun_bc and
// n_state must be set; raises TypeError for every mismatch.
void hv_setup_code_state(hv_code_state_t *code_state, size_t n_args, size_t n_kw, const hv_obj_t *args);

// Runs the frame until it returns, yields or lets an exception escape. `inject_exc` is null or an exception
// to raise at the current instruction (thrown into a generator).
hv_vm_return_kind_t hv_execute_bytecode(hv_code_state_t *code_state, hv_obj_t inject_exc);

// Bytes of a frame with n_state slots and n_exc_stack blocks.
inline size_t hv_code_state_size(size_t n_state, size_t n_exc_stack) {
    return sizeof(hv_code_state_t) + n_state * sizeof(hv_obj_t) + n_exc_stack * sizeof(hv_exc_stack_t);
}
