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
#include <string.h>

#include "py/bc0.h"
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
    const uint8_t *cells;    // n_cell slot bytes
    const uint8_t *opcodes;  // the first instruction
} hv_bytecode_prelude_t;

// Writes `val` as a var-uint through `allocator`, which returns room for n bytes (the decoders, hv_decode_uint
// and its kin, are in py/bc0.h).
void hv_encode_uint(void *env, uint8_t *(*allocator)(void *env, size_t n), size_t val);

// ---- Prelude decoders ----
//
// One decoder of the prelude (layout in py/emitglue.h), for the machine and the disassembler (Checked = false:
// the block was compiled here or passed by the verifier, `end`/`len` are not looked at, the answer is always
// true) and for the .hvb verifier (Checked = true: false unless every part lies inside the block, with no
// more continuation bytes than the fields can use).

// The signature; checked, at most six continuation bytes (S then has 16 bits, more than a frame may hold).
template <bool Checked>
inline bool hv_bytecode_read_signature(const uint8_t *&ip, [[maybe_unused]] const uint8_t *end, size_t *n_state,
    size_t *n_exc_stack, unsigned *scope_flags, size_t *n_pos_args, size_t *n_kwonly_args, size_t *n_def_pos_args) {
    if constexpr (Checked) {
        if (ip >= end) {
            return false;
        }
    }
    uint8_t z = *ip++;
    size_t S = (z >> 3) & 0xf, E = (z >> 2) & 1, A = z & 3, F = 0, K = 0, D = 0;
    for (unsigned n = 0; z & 0x80; ++n) {
        if constexpr (Checked) {
            if (n == 6 || ip >= end) {
                return false;
            }
        }
        z = *ip++;
        F |= (size_t)((z >> 6) & 1) << n;
        S |= (size_t)((z >> 4) & 3) << (4 + 2 * n);
        K |= (size_t)((z >> 3) & 1) << n;
        A |= (size_t)((z >> 2) & 1) << (2 + n);
        E |= (size_t)((z >> 1) & 1) << (1 + n);
        D |= (size_t)(z & 1) << n;
    }
    *n_state = S + 1;
    *n_exc_stack = E;
    *scope_flags = (unsigned)F;
    *n_pos_args = A;
    *n_kwonly_args = K;
    *n_def_pos_args = D;
    return true;
}

// The size header: I bytes of info, C cell bytes; checked, at most three continuation bytes (I 24 bits).
template <bool Checked>
inline bool hv_bytecode_read_size(
    const uint8_t *&ip, [[maybe_unused]] const uint8_t *end, size_t *n_info, size_t *n_cell) {
    if constexpr (Checked) {
        if (ip >= end) {
            return false;
        }
    }
    uint8_t z = *ip++;
    size_t I = (z >> 1) & 0x3f, C = z & 1;
    for (unsigned n = 0; z & 0x80; ++n) {
        if constexpr (Checked) {
            if (n == 3 || ip >= end) {
                return false;
            }
        }
        z = *ip++;
        I |= (size_t)((z >> 1) & 0x3f) << (6 + 6 * n);
        C |= (size_t)(z & 1) << (1 + n);
    }
    *n_info = I;
    *n_cell = C;
    return true;
}

// The whole prelude of the block `code[0..len)`. Without `Lines` (for a call, unchecked), the line table is not
// located: line_info and line_info_top are left unset, and the parameter names are not walked.
template <bool Checked, bool Lines = true>
bool hv_bytecode_read_prelude(const uint8_t *code, [[maybe_unused]] size_t len, hv_bytecode_prelude_t *pre) {
    static_assert(Lines || !Checked, "the verifier checks the line table");
    const uint8_t *ip = code;
    const uint8_t *end = Checked ? code + len : nullptr;
    if (!hv_bytecode_read_signature<Checked>(ip, end, &pre->n_state, &pre->n_exc_stack, &pre->scope_flags,
            &pre->n_pos_args, &pre->n_kwonly_args, &pre->n_def_pos_args)
        || !hv_bytecode_read_size<Checked>(ip, end, &pre->n_info, &pre->n_cell)) {
        return false;
    }
    if constexpr (Checked) {
        if (pre->n_info > (size_t)(end - ip) || pre->n_cell > (size_t)(end - ip) - pre->n_info) {
            return false;
        }
    }
    const uint8_t *info_end = ip + pre->n_info;
    size_t idx;
    if (!hv_bc_read_uint<Checked>(ip, info_end, &idx)) {
        return false;
    }
    pre->qstr_block_name_idx = idx;
    pre->arg_names = ip;
    if constexpr (Lines) {
        for (size_t i = 0; i < pre->n_pos_args + pre->n_kwonly_args; i++) {
            if (!hv_bc_read_uint<Checked>(ip, info_end, &idx)) {
                return false;
            }
        }
        pre->line_info = ip;
        pre->line_info_top = info_end;
    }
    if constexpr (Checked) {
        // Every line-table entry lies whole inside the table.
        while (ip < info_end) {
            ip += (*ip & 0x80) ? 2 : 1;
        }
        if (ip != info_end) {
            return false;
        }
    }
    pre->cells = info_end;
    pre->opcodes = info_end + pre->n_cell;
    return true;
}

// Decodes the signature only (advances *ip past it).
void hv_bytecode_decode_signature(const uint8_t **ip, size_t *n_state, size_t *n_exc_stack, unsigned *scope_flags,
    size_t *n_pos_args, size_t *n_kwonly_args, size_t *n_def_pos_args);
// Decodes the whole prelude of a code block.
void hv_bytecode_prelude_decode(const uint8_t *code, hv_bytecode_prelude_t *prelude);
// Decodes what a call needs of it: everything but the line table.
inline void hv_bytecode_prelude_decode_for_call(const uint8_t *code, hv_bytecode_prelude_t *prelude) {
    hv_bytecode_read_prelude<false, false>(code, 0, prelude);
}
// Decodes the line-table entry at `li` (0LLBBBBB, or 1LLLBBBB LLLLLLLL): `bytes` of bytecode that advance the
// source line by `lines`; answers the next entry.
inline const uint8_t *hv_bytecode_line_entry(const uint8_t *li, size_t *bytes, size_t *lines) {
    uint8_t z = *li;
    if ((z & 0x80) == 0) {
        *bytes = z & 0x1f;
        *lines = (z >> 5) & 3;
        return li + 1;
    }
    *bytes = z & 0xf;
    *lines = ((size_t)(z >> 4) & 7) << 8 | li[1];
    return li + 2;
}
// Source line of the instruction at byte offset `bc_offset` from the first instruction.
size_t hv_bytecode_get_source_line(const uint8_t *line_info, const uint8_t *line_info_top, size_t bc_offset);

// Binds call arguments to the frame's slots (see the runtime's call protocol). code_state->fun_bc and
// n_state must be set; raises TypeError for every mismatch.
void hv_setup_code_state(hv_code_state_t *code_state, size_t n_args, size_t n_kw, const hv_obj_t *args);
// Binding of every call but the common one below.
void hv_setup_code_state_general(
    hv_code_state_t *code_state, const hv_bytecode_prelude_t &pre, size_t n_args, size_t n_kw, const hv_obj_t *args);
// Every local that is a cell starts as a new cell holding the slot's value (a parameter's argument); `slot`
// is the frame's local 0 (local i is slot[-i]).
void hv_setup_code_state_cells(hv_obj_t *slot, const hv_bytecode_prelude_t &pre);
// The same as hv_setup_code_state, with the function's prelude already decoded by the caller. Inline for the
// common call: exactly the positional parameters, nothing else to bind.
inline void hv_setup_code_state_from_prelude(
    hv_code_state_t *code_state, const hv_bytecode_prelude_t &pre, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    size_t A = pre.n_pos_args;
    if (n_args != A || n_kw != 0 || pre.n_kwonly_args != 0
        || (pre.scope_flags & (HV_SCOPE_FLAG_VARARGS | HV_SCOPE_FLAG_VARKEYWORDS | HV_SCOPE_FLAG_DEFKWARGS))) {
        hv_setup_code_state_general(code_state, pre, n_args, n_kw, args);
        return;
    }
    size_t n_state = code_state->n_state;
    code_state->sp = &code_state->state[0] - 1;
    code_state->exc_sp_idx = 0;
    hv_obj_t *slot = &code_state->state[n_state - 1];
    memset(code_state->state, 0, (n_state - A) * sizeof(hv_obj_t));
    for (size_t i = 0; i < A; i++) {
        slot[-(hv_int_t)i] = args[i];
    }
    if (pre.n_cell != 0) {
        code_state->ip = pre.arg_names;  // where binding stands should a cell's allocation raise
        hv_setup_code_state_cells(slot, pre);
    }
    code_state->ip = pre.opcodes;
}

// Runs the frame until it returns, yields or lets an exception escape. `inject_exc` is null or an exception
// to raise at the current instruction (thrown into a generator).
hv_vm_return_kind_t hv_execute_bytecode(hv_code_state_t *code_state, hv_obj_t inject_exc);

// Bytes of a frame with n_state slots and n_exc_stack blocks.
inline size_t hv_code_state_size(size_t n_state, size_t n_exc_stack) {
    return sizeof(hv_code_state_t) + n_state * sizeof(hv_obj_t) + n_exc_stack * sizeof(hv_exc_stack_t);
}
