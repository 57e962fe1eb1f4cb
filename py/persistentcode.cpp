// Loading compiled-module files (.hvb) and checking every code block before it can run; see
// py/persistentcode.h for the layout and what is refused.
#include "py/persistentcode.h"

#include <string.h>

#include "py/bc.h"
#include "py/bc0.h"
#include "py/nlr.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/unicode.h"

namespace {

[[noreturn]] void incompatible() {
    hv_raise_ValueError(HV_ERROR_TEXT("incompatible .hvb file"));
}

// ---- Checked decoding inside a code block ----

// A var-uint of at most four bytes (28 bits) inside [p, end).
bool decode_uint_in(const uint8_t **pp, const uint8_t *end, size_t *out) {
    const uint8_t *p = *pp;
    size_t v = 0;
    for (int i = 0; i < 4; i++) {
        if (p >= end) {
            return false;
        }
        uint8_t b = *p++;
        v = (v << 7) | (b & 0x7f);
        if ((b & 0x80) == 0) {
            *pp = p;
            *out = v;
            return true;
        }
    }
    return false;
}

}  // namespace

bool hv_persistent_decode_prelude(const uint8_t *code, size_t len, hv_bytecode_prelude_t *pre) {
    const uint8_t *p = code;
    const uint8_t *end = code + len;
    // Signature: six continuation bytes give S 16 bits, more than a frame may hold.
    if (p >= end) {
        return false;
    }
    uint8_t z = *p++;
    size_t S = (z >> 3) & 0xf, E = (z >> 2) & 1, A = z & 3, F = 0, K = 0, D = 0;
    for (unsigned n = 0; z & 0x80; ++n) {
        if (n == 6 || p >= end) {
            return false;
        }
        z = *p++;
        F |= (size_t)((z >> 6) & 1) << n;
        S |= (size_t)((z >> 4) & 3) << (4 + 2 * n);
        K |= (size_t)((z >> 3) & 1) << n;
        A |= (size_t)((z >> 2) & 1) << (2 + n);
        E |= (size_t)((z >> 1) & 1) << (1 + n);
        D |= (size_t)(z & 1) << n;
    }
    if (S + 1 > 0xffff) {
        return false;
    }
    pre->n_state = S + 1;
    pre->n_exc_stack = E;
    pre->scope_flags = (unsigned)F;
    pre->n_pos_args = A;
    pre->n_kwonly_args = K;
    pre->n_def_pos_args = D;
    // Size header: three continuation bytes give I 24 bits.
    if (p >= end) {
        return false;
    }
    z = *p++;
    size_t I = (z >> 1) & 0x3f, C = z & 1;
    for (unsigned n = 0; z & 0x80; ++n) {
        if (n == 3 || p >= end) {
            return false;
        }
        z = *p++;
        I |= (size_t)((z >> 1) & 0x3f) << (6 + 6 * n);
        C |= (size_t)(z & 1) << (1 + n);
    }
    if (I > (size_t)(end - p) || C > (size_t)(end - p) - I) {
        return false;
    }
    pre->n_info = I;
    pre->n_cell = C;
    const uint8_t *info_end = p + I;
    size_t name;
    if (!decode_uint_in(&p, info_end, &name)) {
        return false;
    }
    pre->qstr_block_name_idx = name;
    pre->arg_names = p;
    for (size_t i = 0; i < A + K; i++) {
        size_t idx;
        if (!decode_uint_in(&p, info_end, &idx)) {
            return false;
        }
    }
    pre->line_info = p;
    pre->line_info_top = info_end;
    // Every line-table entry lies whole inside the table.
    while (p < info_end) {
        p += (*p & 0x80) ? 2 : 1;
    }
    if (p != info_end) {
        return false;
    }
    pre->cells = info_end;
    pre->opcodes = info_end + C;
    return true;
}

bool hv_bc_decode_insn(const uint8_t *code, size_t len, size_t pos, hv_bc_insn_t *insn) {
    if (pos >= len) {
        return false;
    }
    const uint8_t *p = code + pos;
    const uint8_t *end = code + len;
    uint8_t op = *p++;
    if (!hv_bc_is_valid(op)) {
        return false;
    }
    insn->op = op;
    insn->extra = 0;
    insn->arg = 0;
    insn->sarg = 0;
    insn->has_target = false;
    insn->target = 0;
    switch (hv_bc_format_of(op)) {
        case HV_BC_FORMAT_BYTE:
            break;
        case HV_BC_FORMAT_QSTR:
            if (!decode_uint_in(&p, end, &insn->arg)) {
                return false;
            }
            break;
        case HV_BC_FORMAT_VAR_UINT:
            if (op == HV_BC_LOAD_CONST_SMALL_INT) {
                // Signed groups: at most five, the value a small integer.
                if (p >= end) {
                    return false;
                }
                int64_t v = (*p & 0x40) ? -1 : 0;
                int i = 0;
                uint8_t b;
                do {
                    if (p >= end || i == 5) {
                        return false;
                    }
                    b = *p++;
                    v = v * 128 + (b & 0x7f);
                    ++i;
                } while (b & 0x80);
                if (v < -(int64_t)0x40000000 || v > 0x3fffffff) {
                    return false;
                }
                insn->sarg = (int32_t)v;
            } else if (!decode_uint_in(&p, end, &insn->arg)) {
                return false;
            }
            break;
        case HV_BC_FORMAT_OFFSET: {
            if (p >= end) {
                return false;
            }
            size_t u = *p++;
            bool wide = (u & 0x80) != 0;
            if (wide) {
                if (p >= end) {
                    return false;
                }
                u = (u & 0x7f) | ((size_t)*p++ << 7);
            }
            if (hv_bc_jump_is_signed(op)) {
                insn->sarg = (int32_t)u - (wide ? 16384 : 64);
            } else {
                insn->sarg = (int32_t)u;
            }
            insn->has_target = true;
            break;
        }
    }
    if (hv_bc_has_extra_byte(op)) {
        if (p >= end) {
            return false;
        }
        insn->extra = *p++;
    }
    insn->len = (size_t)(p - (code + pos));
    if (insn->has_target) {
        int64_t t = (int64_t)(pos + insn->len) + insn->sarg;
        if (t < 0 || t >= (int64_t)len) {
            return false;
        }
        insn->target = (size_t)t;
        insn->arg = (size_t)(insn->sarg < 0 ? 0 : insn->sarg);
    }
    return true;
}

namespace {

// ---- Code-block check ----

struct flow_state_t {
    uint16_t lo, hi;    // value-stack depth bounds before the instruction
    uint8_t blo, bhi;   // exception-block depth bounds
    uint8_t seen;
    uint8_t queued;
};

enum : uint8_t { START = 1, TARGET = 2 };

// The slot a local-slot instruction names, or -1.
int32_t slot_of(const hv_bc_insn_t &in) {
    uint8_t op = in.op;
    if (op >= HV_BC_LOAD_FAST_MULTI && op < HV_BC_LOAD_FAST_MULTI + HV_BC_LOAD_FAST_MULTI_NUM) {
        return op - HV_BC_LOAD_FAST_MULTI;
    }
    if (op >= HV_BC_STORE_FAST_MULTI && op < HV_BC_STORE_FAST_MULTI + HV_BC_STORE_FAST_MULTI_NUM) {
        return op - HV_BC_STORE_FAST_MULTI;
    }
    if (op >= HV_BC_LOAD_FAST_N && op <= HV_BC_DELETE_DEREF) {
        return in.arg > 0xffff ? 0xffff : (int32_t)in.arg;
    }
    return -1;
}

bool is_deref(uint8_t op) {
    return op == HV_BC_LOAD_DEREF || op == HV_BC_STORE_DEREF || op == HV_BC_DELETE_DEREF;
}
bool is_fast_load(uint8_t op) {
    return op == HV_BC_LOAD_FAST_N || (op >= HV_BC_LOAD_FAST_MULTI && op < HV_BC_STORE_FAST_MULTI);
}
bool is_fast_write(uint8_t op) {
    return op == HV_BC_STORE_FAST_N || op == HV_BC_DELETE_FAST
        || (op >= HV_BC_STORE_FAST_MULTI && op < HV_BC_STORE_FAST_MULTI + HV_BC_STORE_FAST_MULTI_NUM);
}

// Values popped and pushed (on the fall-through path); false for an argument the machine cannot take.
bool stack_effect(const hv_bc_insn_t &in, size_t *pops, size_t *pushes) {
    uint8_t op = in.op;
    size_t a = in.arg;
    if (op >= HV_BC_LOAD_CONST_SMALL_INT_MULTI && op < HV_BC_STORE_FAST_MULTI) {
        *pops = 0;
        *pushes = 1;
        return true;
    }
    if (op >= HV_BC_STORE_FAST_MULTI && op < HV_BC_UNARY_OP_MULTI) {
        *pops = 1;
        *pushes = 0;
        return true;
    }
    if (op >= HV_BC_UNARY_OP_MULTI && op < HV_BC_UNARY_OP_MULTI + HV_BC_UNARY_OP_MULTI_NUM) {
        *pops = 1;
        *pushes = 1;
        return true;
    }
    if (op >= HV_BC_BINARY_OP_MULTI) {
        *pops = 2;
        *pushes = 1;
        return true;
    }
    switch (op) {
        case HV_BC_MAKE_CLOSURE:
            *pops = in.extra;
            *pushes = 1;
            return true;
        case HV_BC_MAKE_CLOSURE_DEFARGS:
            *pops = 2 + (size_t)in.extra;
            *pushes = 1;
            return true;
        case HV_BC_BUILD_TUPLE:
        case HV_BC_BUILD_LIST:
        case HV_BC_BUILD_SET:
            *pops = a;
            *pushes = 1;
            return true;
        case HV_BC_BUILD_SLICE:
            *pops = a;
            *pushes = 1;
            return a == 2 || a == 3;
        case HV_BC_STORE_COMP:
            *pops = (a & 3) == 1 ? 2 : 1;
            *pushes = 0;
            return (a & 3) != 3;
        case HV_BC_UNPACK_SEQUENCE:
            *pops = 1;
            *pushes = a;
            return true;
        case HV_BC_UNPACK_EX:
            *pops = 1;
            *pushes = (a & 0xff) + ((a >> 8) & 0xff) + 1;
            return a <= 0xffff;
        case HV_BC_CALL_FUNCTION:
        case HV_BC_CALL_FUNCTION_VAR_KW:
        case HV_BC_CALL_METHOD:
        case HV_BC_CALL_METHOD_VAR_KW:
            *pops = (a & 0xff) + 2 * ((a >> 8) & 0xff) + 1 + (op >= HV_BC_CALL_METHOD ? 1 : 0)
                + ((op & 1) ? 1 : 0);
            *pushes = 1;
            return a <= 0xffff;
        case HV_BC_JUMP_IF_TRUE_OR_POP:
        case HV_BC_JUMP_IF_FALSE_OR_POP:
            *pops = 1;
            *pushes = 0;
            return true;
        case HV_BC_WITH_CLEANUP:
            *pops = 3;
            *pushes = 1;
            return true;
        default:
            break;
    }
#define HV_BC_EFFECT(name, opc, fmt, po, pu) \
    case opc: \
        *pops = (size_t)(po); \
        *pushes = (size_t)(pu); \
        return (po) >= 0 && (pu) >= 0;
    switch (op) {
        HV_BC_OPCODES(HV_BC_EFFECT)
        default:
            return false;
    }
#undef HV_BC_EFFECT
}

bool falls_through(uint8_t op) {
    return op != HV_BC_JUMP && op != HV_BC_UNWIND_JUMP && op != HV_BC_RETURN_VALUE && op != HV_BC_RAISE_LAST
        && op != HV_BC_RAISE_OBJ && op != HV_BC_RAISE_FROM && op != HV_BC_POP_EXCEPT_JUMP;
}

struct checker_t {
    const uint8_t *ops;
    size_t code_len;
    size_t n_insn;
    uint16_t *offsets;      // start of each instruction, ascending
    flow_state_t *states;
    uint16_t *work;
    size_t n_work;
    size_t max_depth;
    size_t max_blocks;
    size_t frame_slots;  // n_state

    size_t index_of(size_t offset) const {
        size_t lo = 0, hi = n_insn;
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (offsets[mid] < offset) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return lo;
    }

    // Merges a state into instruction `idx`, queueing it when it widened.
    void flow_to(size_t idx, int64_t lo, int64_t hi, int64_t blo, int64_t bhi) {
        if (lo < 0 || blo < 0 || hi > (int64_t)max_depth || bhi > (int64_t)max_blocks || lo > hi || blo > bhi) {
            incompatible();
        }
        flow_state_t &s = states[idx];
        bool changed = false;
        if (!s.seen) {
            s.seen = 1;
            s.lo = (uint16_t)lo;
            s.hi = (uint16_t)hi;
            s.blo = (uint8_t)blo;
            s.bhi = (uint8_t)bhi;
            changed = true;
        } else {
            if (lo < s.lo) {
                s.lo = (uint16_t)lo;
                changed = true;
            }
            if (hi > s.hi) {
                s.hi = (uint16_t)hi;
                changed = true;
            }
            if (blo < s.blo) {
                s.blo = (uint8_t)blo;
                changed = true;
            }
            if (bhi > s.bhi) {
                s.bhi = (uint8_t)bhi;
                changed = true;
            }
        }
        if (changed && !s.queued) {
            s.queued = 1;
            work[n_work++] = (uint16_t)idx;
        }
    }

    void flow_to_offset(size_t offset, int64_t lo, int64_t hi, int64_t blo, int64_t bhi) {
        if (offset >= code_len) {
            incompatible();  // control would run off the end of the code
        }
        flow_to(index_of(offset), lo, hi, blo, bhi);
    }

    // Follows every path from the first instruction, bounding the value-stack and block depths.
    void run_flow() {
        flow_to(0, 0, 0, 0, 0);
        while (n_work > 0) {
            size_t idx = work[--n_work];
            flow_state_t &s = states[idx];
            s.queued = 0;
            int64_t lo = s.lo, hi = s.hi, blo = s.blo, bhi = s.bhi;
            size_t off = offsets[idx];
            hv_bc_insn_t in;
            hv_bc_decode_insn(ops, code_len, off, &in);  // decoded once already
            size_t pops, pushes;
            stack_effect(in, &pops, &pushes);
            if (lo < (int64_t)pops) {
                incompatible();
            }
            int64_t nlo = lo - (int64_t)pops + (int64_t)pushes;
            int64_t nhi = hi - (int64_t)pops + (int64_t)pushes;
            size_t next = off + in.len;
            uint8_t op = in.op;
            switch (op) {
                case HV_BC_SETUP_WITH:
                    // __enter__ is looked up two slots above the manager before the result replaces them.
                    if (hi + 3 > (int64_t)max_depth) {
                        incompatible();
                    }
                    flow_to_offset(in.target, lo + 2, hi + 2, blo + 1, bhi + 1);
                    flow_to_offset(next, nlo, nhi, blo + 1, bhi + 1);
                    continue;
                case HV_BC_SETUP_EXCEPT:
                    flow_to_offset(in.target, lo + 1, hi + 1, blo + 1, bhi + 1);
                    flow_to_offset(next, nlo, nhi, blo + 1, bhi + 1);
                    continue;
                case HV_BC_SETUP_FINALLY:
                    // Entered with None or the exception; see check_return_entries for the other ways in.
                    flow_to_offset(in.target, lo + 1, hi + 1, blo + 1, bhi + 1);
                    flow_to_offset(next, nlo, nhi, blo + 1, bhi + 1);
                    continue;
                case HV_BC_POP_EXCEPT_JUMP:
                    flow_to_offset(in.target, nlo, nhi, blo - 1, bhi - 1);
                    continue;
                case HV_BC_END_FINALLY:
                    flow_to_offset(next, nlo, nhi, blo - 1, bhi - 1);
                    continue;
                case HV_BC_WITH_CLEANUP:
                    flow_to_offset(next, nlo, nhi, blo, bhi);
                    continue;
                case HV_BC_STORE_COMP:
                    // The collection sits `offset` slots below the top.
                    if ((in.arg >> 2) == 0 || (int64_t)(in.arg >> 2) >= lo) {
                        incompatible();
                    }
                    break;
                case HV_BC_FOR_ITER:
                    if (lo < 4) {
                        incompatible();
                    }
                    flow_to_offset(in.target, lo - 4, hi - 4, blo, bhi);
                    flow_to_offset(next, nlo, nhi, blo, bhi);
                    continue;
                case HV_BC_JUMP_IF_TRUE_OR_POP:
                case HV_BC_JUMP_IF_FALSE_OR_POP:
                    flow_to_offset(in.target, lo, hi, blo, bhi);
                    flow_to_offset(next, nlo, nhi, blo, bhi);
                    continue;
                case HV_BC_UNWIND_JUMP: {
                    // The destination and the count ride on the stack while blocks are left; the
                    // destination is reached at the depth of the jump less the loop's iterator.
                    int64_t blocks = in.extra & 0x7f;
                    int64_t iter = (in.extra & 0x80) ? 4 : 0;
                    if (hi + 2 > (int64_t)max_depth || blo < blocks || lo < iter) {
                        incompatible();
                    }
                    flow_to_offset(in.target, lo - iter, hi - iter, blo - blocks, bhi - blocks);
                    continue;
                }
                default:
                    break;
            }
            if (in.has_target) {
                flow_to_offset(in.target, nlo, nhi, blo, bhi);
            }
            if (falls_through(op)) {
                flow_to_offset(next, nlo, nhi, blo, bhi);
            }
        }
    }

    // A finally or with handler is also entered by a return or a jump out of its block: then a value
    // and a marker (with: the destination and a count) sit where None or the exception would be, one
    // slot more, until its END_FINALLY returns or jumps on. The handler's code up to that END_FINALLY
    // must fit with that extra slot.
    void check_return_entries() {
        for (size_t i = 0; i < n_insn; i++) {
            hv_bc_insn_t in;
            hv_bc_decode_insn(ops, code_len, offsets[i], &in);
            if (in.op != HV_BC_SETUP_FINALLY && in.op != HV_BC_SETUP_WITH) {
                continue;
            }
            size_t t = index_of(in.target);
            if (!states[t].seen) {
                continue;  // never set up
            }
            // Everything reached from the handler before its own END_FINALLY (the first one at the
            // handler's entry depth; a with handler first drops the exit method and self) runs with the
            // extra slot. Exceptions raised there go to handlers set up with their own depths.
            int64_t end_depth = (int64_t)states[t].hi - (in.op == HV_BC_SETUP_WITH ? 2 : 0);
            int64_t top = 0;
            for (size_t j = 0; j < n_insn; j++) {
                states[j].queued = 0;
            }
            n_work = 0;
            states[t].queued = 1;
            work[n_work++] = (uint16_t)t;
            while (n_work > 0) {
                size_t j = work[--n_work];
                const flow_state_t &s = states[j];
                if (s.hi > top) {
                    top = s.hi;
                }
                hv_bc_insn_t jn;
                hv_bc_decode_insn(ops, code_len, offsets[j], &jn);
                if (jn.op == HV_BC_END_FINALLY && s.lo == end_depth && s.hi == end_depth) {
                    continue;
                }
                size_t next[2];
                size_t n_next = 0;
                if (falls_through(jn.op)) {
                    next[n_next++] = offsets[j] + jn.len;
                }
                if (jn.has_target && jn.op != HV_BC_SETUP_EXCEPT && jn.op != HV_BC_SETUP_FINALLY
                    && jn.op != HV_BC_SETUP_WITH) {
                    next[n_next++] = jn.target;
                }
                for (size_t k = 0; k < n_next; k++) {
                    size_t idx = index_of(next[k]);
                    if (!states[idx].queued) {
                        states[idx].queued = 1;
                        work[n_work++] = (uint16_t)idx;
                    }
                }
            }
            // Bounded by the frame rather than by the locals: the compiler reserves no slot for this in
            // the fixed sequence of `async with`.
            if (top + 1 > (int64_t)frame_slots) {
                incompatible();
            }
        }
    }
};

struct loader_t {
    hv_reader_t *reader;
    uint16_t *qstr_table;
    size_t n_qstr;
    size_t n_obj;
};

// The highest string-table slot of a child's parameters named `*` (a closed-over cell), plus one.
size_t star_slots_of(const loader_t *ld, const hv_raw_code_t *child) {
    hv_bytecode_prelude_t pre;
    hv_bytecode_prelude_decode(child->fun_data, &pre);  // checked when the child was loaded
    const uint8_t *p = pre.arg_names;
    size_t top = 0;
    for (size_t i = 0; i < pre.n_pos_args + pre.n_kwonly_args; i++) {
        size_t idx = hv_decode_uint(&p);
        if (ld->qstr_table[idx] == HV_QSTR__star_) {
            top = i + 1;
        }
    }
    return top;
}

inline bool bit_get(const uint8_t *bits, size_t i) {
    return (bits[i >> 3] >> (i & 7)) & 1;
}
inline void bit_set(uint8_t *bits, size_t i) {
    bits[i >> 3] |= (uint8_t)(1 << (i & 7));
}

// Refuses a code block the virtual machine could not run within its frame and tables.
void check_code(const loader_t *ld, const uint8_t *code, size_t len, hv_raw_code_t *const *children,
    size_t n_children) {
    hv_bytecode_prelude_t pre;
    if (!hv_persistent_decode_prelude(code, len, &pre)) {
        incompatible();
    }
    size_t n_state = pre.n_state;
    if (pre.qstr_block_name_idx >= ld->n_qstr || pre.n_def_pos_args > pre.n_pos_args) {
        incompatible();
    }
    // Slots that hold cells: the cell list, and parameters named `*` (cells handed in by a closure).
    size_t bits_len = n_state / 8 + 1;
    uint8_t *cellish = m_new(uint8_t, bits_len);
    size_t n_locals = pre.n_pos_args + pre.n_kwonly_args + ((pre.scope_flags & HV_SCOPE_FLAG_VARARGS) ? 1 : 0)
        + ((pre.scope_flags & HV_SCOPE_FLAG_VARKEYWORDS) ? 1 : 0);
    const uint8_t *p = pre.arg_names;
    for (size_t i = 0; i < pre.n_pos_args + pre.n_kwonly_args; i++) {
        size_t idx = hv_decode_uint(&p);
        if (idx >= ld->n_qstr) {
            incompatible();
        }
        if (i < pre.n_pos_args && ld->qstr_table[idx] == HV_QSTR__star_ && i < n_state) {
            bit_set(cellish, i);
        }
    }
    for (size_t i = 0; i < pre.n_cell; i++) {
        size_t slot = pre.cells[i];
        if (slot >= n_state) {
            incompatible();
        }
        bit_set(cellish, slot);
        if (slot + 1 > n_locals) {
            n_locals = slot + 1;
        }
    }

    checker_t ck = {};
    ck.ops = pre.opcodes;
    ck.code_len = len - (size_t)(pre.opcodes - code);
    if (ck.code_len == 0) {
        incompatible();
    }
    uint8_t *marks = m_new(uint8_t, ck.code_len);
    // Linear pass: every instruction decodes inside the code and its operands are in range.
    hv_bc_insn_t in;
    for (size_t pos = 0; pos < ck.code_len; pos += in.len) {
        if (!hv_bc_decode_insn(ck.ops, ck.code_len, pos, &in)) {
            incompatible();
        }
        marks[pos] |= START;
        ck.n_insn++;
        uint8_t op = in.op;
        if (hv_bc_format_of(op) == HV_BC_FORMAT_QSTR && in.arg >= ld->n_qstr) {
            incompatible();
        }
        if (op == HV_BC_LOAD_CONST_OBJ && in.arg >= ld->n_obj) {
            incompatible();
        }
        size_t pops, pushes;
        if (!stack_effect(in, &pops, &pushes)) {
            incompatible();
        }
        if (op == HV_BC_MAKE_FUNCTION || op == HV_BC_MAKE_FUNCTION_DEFARGS || op == HV_BC_MAKE_CLOSURE
            || op == HV_BC_MAKE_CLOSURE_DEFARGS) {
            if (in.arg >= n_children) {
                incompatible();
            }
            size_t n_cells = (op == HV_BC_MAKE_CLOSURE || op == HV_BC_MAKE_CLOSURE_DEFARGS) ? in.extra : 0;
            if (star_slots_of(ld, children[in.arg]) > n_cells) {
                incompatible();  // a cell parameter the caller could fill with any value
            }
        }
        int32_t slot = slot_of(in);
        if (slot >= 0) {
            if ((size_t)slot >= n_state) {
                incompatible();
            }
            if ((size_t)slot + 1 > n_locals) {
                n_locals = (size_t)slot + 1;
            }
            bool cell = bit_get(cellish, (size_t)slot);
            if ((is_deref(op) && !cell) || (is_fast_write(op) && cell)) {
                incompatible();
            }
        }
    }
    if (n_locals > n_state || pre.n_exc_stack > 0xff) {
        incompatible();
    }
    ck.max_depth = n_state - n_locals;
    ck.max_blocks = pre.n_exc_stack;
    ck.frame_slots = n_state;

    ck.offsets = m_new(uint16_t, ck.n_insn);
    size_t k = 0;
    for (size_t pos = 0; pos < ck.code_len; pos++) {
        if (marks[pos] & START) {
            ck.offsets[k++] = (uint16_t)pos;
        }
    }
    // Jumps land on instructions.
    for (size_t i = 0; i < ck.n_insn; i++) {
        hv_bc_decode_insn(ck.ops, ck.code_len, ck.offsets[i], &in);
        if (in.has_target) {
            if (!(marks[in.target] & START)) {
                incompatible();
            }
            marks[in.target] |= TARGET;
        }
    }
    // The cells of a closure are loaded by the instructions just before it, with no way in between.
    for (size_t i = 0; i < ck.n_insn; i++) {
        hv_bc_decode_insn(ck.ops, ck.code_len, ck.offsets[i], &in);
        if (in.op != HV_BC_MAKE_CLOSURE && in.op != HV_BC_MAKE_CLOSURE_DEFARGS) {
            continue;
        }
        size_t n = in.extra;
        if (n > i) {
            incompatible();
        }
        for (size_t j = i - n; j < i; j++) {
            hv_bc_insn_t ld_in;
            hv_bc_decode_insn(ck.ops, ck.code_len, ck.offsets[j], &ld_in);
            int32_t slot = slot_of(ld_in);
            if (!is_fast_load(ld_in.op) || !bit_get(cellish, (size_t)slot)) {
                incompatible();
            }
            if (j > i - n && (marks[ck.offsets[j]] & TARGET)) {
                incompatible();
            }
        }
        if (n > 0 && (marks[ck.offsets[i]] & TARGET)) {
            incompatible();
        }
    }
    m_del(uint8_t, marks, ck.code_len);
    m_del(uint8_t, cellish, bits_len);

    ck.states = m_new(flow_state_t, ck.n_insn);
    ck.work = m_new(uint16_t, ck.n_insn);
    ck.run_flow();
    ck.check_return_entries();
    m_del(uint16_t, ck.work, ck.n_insn);
    m_del(flow_state_t, ck.states, ck.n_insn);
    m_del(uint16_t, ck.offsets, ck.n_insn);
}

// ---- Reading the file ----

uint8_t read_byte(loader_t *ld) {
    hv_unichar_t c = ld->reader->readbyte(ld->reader->data);
    if (c == HV_READER_EOF) {
        incompatible();  // the file ends early
    }
    return (uint8_t)c;
}

// A var-uint of at most `max`.
size_t read_uint(loader_t *ld, size_t max) {
    size_t v = 0;
    for (int i = 0; i < 5; i++) {
        uint8_t b = read_byte(ld);
        v = (v << 7) | (b & 0x7f);
        if (v > max) {
            incompatible();
        }
        if ((b & 0x80) == 0) {
            return v;
        }
    }
    incompatible();
}

void read_bytes(loader_t *ld, uint8_t *buf, size_t n) {
    for (size_t i = 0; i < n; i++) {
        buf[i] = read_byte(ld);
    }
}

// `len` bytes of text into a new heap buffer; with `terminated`, a 0 byte must follow.
uint8_t *read_text(loader_t *ld, size_t len, bool terminated) {
    uint8_t *buf = m_new(uint8_t, len + 1);
    read_bytes(ld, buf, len);
    if (terminated && read_byte(ld) != 0) {
        incompatible();
    }
    buf[len] = 0;
    return buf;
}

qstr load_qstr(loader_t *ld) {
    size_t v = read_uint(ld, 0x1ffff);
    if (v & 1) {
        if ((v >> 1) >= HV_QSTRnumber_of) {
            incompatible();
        }
        return v >> 1;
    }
    size_t len = v >> 1;
    if (len > QSTR_MAX_LEN) {
        incompatible();
    }
    uint8_t *buf = read_text(ld, len, true);
    if (!utf8_check(buf, len)) {
        incompatible();
    }
    qstr q = qstr_from_strn((const char *)buf, len);
    m_del(uint8_t, buf, len + 1);
    if (q > 0xffff) {
        incompatible();
    }
    return q;
}

hv_obj_t load_obj(loader_t *ld) {
    hv_cstack_check();
    uint8_t type = read_byte(ld);
    switch (type) {
        case HV_PERSISTENT_OBJ_NONE:
            return hv_const_none;
        case HV_PERSISTENT_OBJ_FALSE:
            return hv_const_false;
        case HV_PERSISTENT_OBJ_TRUE:
            return hv_const_true;
        case HV_PERSISTENT_OBJ_ELLIPSIS:
            return hv_const_ellipsis;
        case HV_PERSISTENT_OBJ_TUPLE: {
            size_t n = read_uint(ld, HV_PERSISTENT_MAX_TABLE);
            hv_obj_t t = hv_obj_new_tuple(n, nullptr);
            hv_obj_tuple_t *tuple = (hv_obj_tuple_t *)HV_OBJ_TO_PTR(t);
            for (size_t i = 0; i < n; i++) {
                tuple->items[i] = load_obj(ld);
            }
            return t;
        }
        case HV_PERSISTENT_OBJ_STR:
        case HV_PERSISTENT_OBJ_BYTES:
        case HV_PERSISTENT_OBJ_INT:
        case HV_PERSISTENT_OBJ_FLOAT:
        case HV_PERSISTENT_OBJ_COMPLEX: {
            size_t len = read_uint(ld, HV_PERSISTENT_MAX_DATA);
            bool terminated = type == HV_PERSISTENT_OBJ_STR || type == HV_PERSISTENT_OBJ_BYTES;
            uint8_t *buf = read_text(ld, len, terminated);
            const char *s = (const char *)buf;
            hv_obj_t o;
            if (type == HV_PERSISTENT_OBJ_STR) {
                if (!utf8_check(buf, len)) {
                    incompatible();
                }
                o = hv_obj_new_str(s, len);
            } else if (type == HV_PERSISTENT_OBJ_BYTES) {
                o = len == 0 ? hv_const_empty_bytes : hv_obj_new_bytes(buf, len);
            } else if (type == HV_PERSISTENT_OBJ_INT) {
                // An optional minus sign and decimal digits, nothing else.
                size_t i = (len > 0 && s[0] == '-') ? 1 : 0;
                if (i == len) {
                    incompatible();
                }
                for (; i < len; i++) {
                    if (s[i] < '0' || s[i] > '9') {
                        incompatible();
                    }
                }
                o = hv_parse_num_integer(s, len, 10, nullptr);
            } else {
                o = hv_parse_num_decimal(s, len, type == HV_PERSISTENT_OBJ_COMPLEX, false, nullptr);
            }
            m_del(uint8_t, buf, len + 1);
            return o;
        }
        default:
            incompatible();
    }
}

hv_raw_code_t *load_raw_code(loader_t *ld) {
    hv_cstack_check();
    size_t kind_len = read_uint(ld, (HV_PERSISTENT_MAX_CODE << 3) | 7);
    if ((kind_len & 3) != 0) {
        incompatible();  // only bytecode
    }
    size_t len = kind_len >> 3;
    uint8_t *code = m_new(uint8_t, len == 0 ? 1 : len);
    read_bytes(ld, code, len);
    size_t n_children = 0;
    hv_raw_code_t **children = nullptr;
    if (kind_len & 4) {
        n_children = read_uint(ld, HV_PERSISTENT_MAX_TABLE);
        if (n_children > 0) {
            children = m_new(hv_raw_code_t *, n_children);
            for (size_t i = 0; i < n_children; i++) {
                children[i] = load_raw_code(ld);
            }
        }
    }
    check_code(ld, code, len, children, n_children);
    const uint8_t *ip = code;
    size_t n_state, n_exc_stack, n_pos, n_kwonly, n_def;
    unsigned flags;
    hv_bytecode_decode_signature(&ip, &n_state, &n_exc_stack, &flags, &n_pos, &n_kwonly, &n_def);
    hv_raw_code_t *rc = hv_emit_glue_new_raw_code();
    hv_emit_glue_assign_bytecode(rc, code, children, (uint16_t)flags);
    return rc;
}

struct close_reader_t {
    nlr_jump_callback_node_t callback;
    hv_reader_t *reader;
};
void close_reader(void *ctx_in) {
    close_reader_t *ctx = (close_reader_t *)ctx_in;
    ctx->reader->close(ctx->reader->data);
}

void check_header(loader_t *ld) {
    uint8_t header[4];
    read_bytes(ld, header, 4);
    if (header[0] == HV_PERSISTENT_MAGIC_HALVYN) {
        hv_raise_ValueError(HV_ERROR_TEXT("Halvyn .hvb file; use Ondrel hvb-cross"));
    }
    unsigned arch = (header[2] >> 2) & 0x2f;
    unsigned sub_version = header[2] & 3;
    if (header[0] != HV_PERSISTENT_MAGIC || header[1] != HV_PERSISTENT_VERSION
        || (arch != 0 && sub_version != HV_PERSISTENT_SUB_VERSION) || header[3] > HV_PERSISTENT_SMALL_INT_BITS) {
        incompatible();
    }
    if (arch != 0) {
        hv_raise_ValueError(HV_ERROR_TEXT("native code in .hvb unsupported"));
    }
    if (header[2] & 0x40) {
        incompatible();
    }
}

}  // namespace

void hv_raw_code_load(hv_reader_t *reader, hv_compiled_module_t *cm) {
    close_reader_t ctx;
    ctx.reader = reader;
    nlr_push_jump_callback(&ctx.callback, close_reader);
    loader_t ld = {reader, nullptr, 0, 0};
    check_header(&ld);
    ld.n_qstr = read_uint(&ld, HV_PERSISTENT_MAX_TABLE);
    ld.n_obj = read_uint(&ld, HV_PERSISTENT_MAX_TABLE);
    size_t qstr_bytes = (ld.n_qstr * sizeof(uint16_t) + sizeof(hv_obj_t) - 1) & ~(sizeof(hv_obj_t) - 1);
    uint8_t *block = (uint8_t *)m_malloc(qstr_bytes + ld.n_obj * sizeof(hv_obj_t));
    ld.qstr_table = (uint16_t *)block;
    hv_obj_t *obj_table = (hv_obj_t *)(block + qstr_bytes);
    cm->context->constants.qstr_table = ld.qstr_table;
    cm->context->constants.obj_table = obj_table;
    for (size_t i = 0; i < ld.n_qstr; i++) {
        ld.qstr_table[i] = (uint16_t)load_qstr(&ld);
    }
    for (size_t i = 0; i < ld.n_obj; i++) {
        obj_table[i] = load_obj(&ld);
    }
    // Tracebacks name the file by string 0.
    if (ld.n_qstr == 0) {
        incompatible();
    }
    cm->rc = load_raw_code(&ld);
    nlr_pop_jump_callback(true);
}

void hv_raw_code_load_mem(const uint8_t *buf, size_t len, hv_compiled_module_t *cm) {
    hv_reader_t reader;
    hv_reader_new_mem(&reader, buf, len, 0);
    hv_raw_code_load(&reader, cm);
}

void hv_raw_code_load_file(qstr filename, hv_compiled_module_t *cm) {
    hv_reader_t reader;
    hv_reader_new_file(&reader, filename);
    hv_raw_code_load(&reader, cm);
}
