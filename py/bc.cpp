// Prelude decoding and argument binding: how a call's arguments become the local slots of a frame.
#include "py/bc.h"

#include <string.h>

#include "py/objfun.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// Encodes variable-length integers, decodes the packed header of a code block and binds a call's
// arguments to frame slots. Binding decodes the header first, since the parameter counts, scope
// flags and name list found there decide where each argument goes. It then places positionals,
// keywords and defaults in that order, using a null slot as the mark of a parameter still unbound.
// Wrapping captured locals in cells comes last, once their values are in place.
void hv_encode_uint(void *env, uint8_t *(*allocator)(void *env, size_t n), size_t val) {
    // Seven bits fit in a byte, rounded up: a 32-bit size_t needs (32 + 6) / 7 = 5 bytes.
    uint8_t buf[(sizeof(size_t) * 8 + 6) / 7];
    uint8_t *p = buf + sizeof(buf);
    // Fills the buffer from its end, so the most significant group comes first in the output; 300
    // becomes 0x82 0x2c. Testing after the body gives zero its one byte.
    do {
        *--p = val & 0x7f;
        val >>= 7;
    } while (val != 0);
    uint8_t *c = allocator(env, buf + sizeof(buf) - p);
    // When the allocator returns null, nothing is written.
    if (c != nullptr) {
        while (p != buf + sizeof(buf) - 1) {
            *c++ = *p++ | 0x80;
        }
        *c = *p;
    }
}

void hv_bytecode_decode_signature(const uint8_t **ip, size_t *n_state, size_t *n_exc_stack, unsigned *scope_flags,
    size_t *n_pos_args, size_t *n_kwonly_args, size_t *n_def_pos_args) {
    hv_bytecode_read_signature<false>(
        *ip, nullptr, n_state, n_exc_stack, scope_flags, n_pos_args, n_kwonly_args, n_def_pos_args);
}

void hv_bytecode_prelude_decode(const uint8_t *code, hv_bytecode_prelude_t *prelude) {
    hv_bytecode_read_prelude<false>(code, 0, prelude);
}

size_t hv_bytecode_get_source_line(const uint8_t *line_info, const uint8_t *line_info_top, size_t bc_offset) {
    size_t source_line = 1;
    while (line_info < line_info_top) {
        size_t b, l;
        line_info = hv_bytecode_line_entry(line_info, &b, &l);
        if (bc_offset < b) {
            break;
        }
        bc_offset -= b;
        source_line += l;
    }
    return source_line;
}

namespace {

[[noreturn]] void raise_positional_count(size_t expected, size_t given) {
    hv_raise_TypeError_varg(
        HV_ERROR_TEXT("function takes %d positional arguments but %d were given"), (int)expected, (int)given);
}

// The qstr of parameter `i` (its name index resolved through the module's string table).
qstr arg_name(const hv_obj_fun_bc_t *fun, const uint8_t *arg_names, size_t i) {
    // Indices vary in length, so entry i can be reached only by skipping those before it.
    const uint8_t *p = arg_names;
    for (size_t k = 0; k < i; k++) {
        p = hv_decode_uint_skip(p);
    }
    return fun->context->constants.qstr_table[hv_decode_uint_value(p)];
}

}  // namespace

void hv_setup_code_state_cells(hv_obj_t *slot, const hv_bytecode_prelude_t &pre) {
    for (size_t c = 0; c < pre.n_cell; c++) {
        size_t local = pre.cells[c];
        slot[-(hv_int_t)local] = hv_obj_new_cell(slot[-(hv_int_t)local]);
    }
}

void hv_setup_code_state(hv_code_state_t *code_state, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_bytecode_prelude_t pre;
    hv_bytecode_prelude_decode_for_call(code_state->fun_bc->bytecode, &pre);
    hv_setup_code_state_from_prelude(code_state, pre, n_args, n_kw, args);
}

void hv_setup_code_state_general(
    hv_code_state_t *code_state, const hv_bytecode_prelude_t &pre, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_obj_fun_bc_t *self = code_state->fun_bc;
    size_t n_state = code_state->n_state;
    code_state->ip = pre.arg_names;
    code_state->sp = &code_state->state[0] - 1;
    code_state->exc_sp_idx = 0;
    hv_obj_t *slot = &code_state->state[n_state - 1];  // slot i is slot[-i]

    size_t A = pre.n_pos_args, K = pre.n_kwonly_args, D = pre.n_def_pos_args;
    memset(code_state->state, 0, n_state * sizeof(hv_obj_t));
    bool varargs = (pre.scope_flags & HV_SCOPE_FLAG_VARARGS) != 0;
    bool varkw = (pre.scope_flags & HV_SCOPE_FLAG_VARKEYWORDS) != 0;
    bool defkw = (pre.scope_flags & HV_SCOPE_FLAG_DEFKWARGS) != 0;
    size_t varargs_slot = A + K;
    size_t varkw_slot = A + K + (varargs ? 1 : 0);

    if (n_args > A) {
        if (!varargs) {
            raise_positional_count(A, n_args);
        }
        slot[-(hv_int_t)varargs_slot] = hv_obj_new_tuple(n_args - A, args + A);
    } else if (varargs) {
        slot[-(hv_int_t)varargs_slot] = hv_const_empty_tuple;
    }
    size_t n_pos = n_args < A ? n_args : A;

    if (n_kw == 0 && !defkw) {
        if (n_pos + D < A) {
            raise_positional_count(A - D, n_args);
        }
        for (size_t i = n_pos; i < A; i++) {
            slot[-(hv_int_t)i] = self->extra_args[i - (A - D)];
        }
    }
    for (size_t i = 0; i < n_pos; i++) {
        slot[-(hv_int_t)i] = args[i];
    }

    if (n_kw > 0 || defkw) {
        hv_obj_t dict = HV_OBJ_NULL;
        if (varkw) {
            dict = hv_obj_new_dict(n_kw);
            slot[-(hv_int_t)varkw_slot] = dict;
        }
        const hv_obj_t *kws = args + n_args;
        for (size_t k = 0; k < n_kw; k++) {
            hv_obj_t name = kws[2 * k];
            qstr q = hv_obj_str_get_qstr(name);
            size_t i = 0;
            for (; i < A + K; i++) {
                if (arg_name(self, pre.arg_names, i) == q) {
                    break;
                }
            }
            if (i < A + K) {
                if (slot[-(hv_int_t)i] != HV_OBJ_NULL) {
                    hv_raise_TypeError_varg(HV_ERROR_TEXT("function got multiple values for argument '%q'"), q);
                }
                slot[-(hv_int_t)i] = kws[2 * k + 1];
                continue;
            }
            if (!varkw) {
                hv_raise_TypeError_varg(HV_ERROR_TEXT("unexpected keyword argument '%q'"), q);
            }
            hv_map_elem_t *elem =
                hv_map_lookup(&((hv_obj_dict_t *)dict)->map, hv_obj_new_qstr(q), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
            if (elem->value != HV_OBJ_NULL) {
                hv_raise_TypeError_varg(HV_ERROR_TEXT("function got multiple values for argument '%q'"), q);
            }
            elem->value = kws[2 * k + 1];
        }
        for (size_t i = A - D; i < A; i++) {
            if (slot[-(hv_int_t)i] == HV_OBJ_NULL) {
                slot[-(hv_int_t)i] = self->extra_args[i - (A - D)];
            }
        }
        for (size_t i = A - D; i-- > 0;) {
            if (slot[-(hv_int_t)i] == HV_OBJ_NULL) {
                hv_raise_TypeError_varg(HV_ERROR_TEXT("function missing required positional argument #%d"), (int)i);
            }
        }
        hv_obj_dict_t *kwdefs = defkw ? (hv_obj_dict_t *)self->extra_args[D] : nullptr;
        for (size_t i = A; i < A + K; i++) {
            if (slot[-(hv_int_t)i] != HV_OBJ_NULL) {
                continue;
            }
            qstr q = arg_name(self, pre.arg_names, i);
            hv_map_elem_t *elem = nullptr;
            if (kwdefs != nullptr) {
                elem = hv_map_lookup(&kwdefs->map, hv_obj_new_qstr(q), HV_MAP_LOOKUP);
            }
            if (elem == nullptr) {
                hv_raise_TypeError_varg(HV_ERROR_TEXT("function missing required keyword argument '%q'"), q);
            }
            slot[-(hv_int_t)i] = elem->value;
        }
    } else {
        if (K > 0) {
            hv_raise_TypeError(HV_ERROR_TEXT("function missing keyword-only argument"));
        }
        if (varkw) {
            slot[-(hv_int_t)varkw_slot] = hv_obj_new_dict(0);
        }
    }

    hv_setup_code_state_cells(slot, pre);
    code_state->ip = pre.opcodes;
}
