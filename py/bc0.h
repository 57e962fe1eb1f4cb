// The bytecode instruction set: one list, shared by the emitter, the virtual machine, the disassembler and
// the .hvb verifier, and the decoders of its operands (at the end), shared by all but the emitter.
//
// HV_BC_OPCODES(X) calls X(name, opcode, format, pops, pushes) once per instruction, in opcode order.
// `format` says what follows the opcode byte (see hv_bc_format_t); `pops`/`pushes` are the fixed stack effect
// of the instruction, or HV_BC_VAR where the effect depends on the argument (the comment beside it says how).
// The five ranges of one-byte instructions that carry their operand in the opcode (small integers, fast
// locals 0..15, unary and binary operators) are listed separately below.
//
// The high nibble of an opcode gives its argument format: 0x1_ a string index (var-uint), 0x2_ and 0x3_ a
// var-uint, 0x4_ a jump offset, 0x5_ and 0x6_ none, 0x70 and up none (operand in the opcode). Every byte
// value that is neither listed nor inside one of the ranges is invalid. Tables that must stay parallel to the
// list say so with "keep in the order of the opcode list".
//
// Argument encodings:
// - var-uint: big-endian groups of 7 bits, bit 7 set on every byte but the last.
// - LOAD_CONST_SMALL_INT: the same groups of the two's-complement value, as few as possible such that bit 6
//   of the first group is the sign.
// - signed jump (0x40, 0x42..0x44): 1 byte b (bit 7 clear) = b - 64, or 2 bytes ((b1 & 0x7F) | b2 << 7)
//   - 16384; unsigned jump (0x45..0x4B): 1 byte 0..127, or 2 bytes (b1 & 0x7F) | b2 << 7. Offsets are
//   relative to the address just after the complete instruction.
// - MAKE_CLOSURE(_DEFARGS) and UNWIND_JUMP carry one more byte after their argument.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

enum hv_bc_format_t : uint8_t {
    HV_BC_FORMAT_BYTE,      // no argument
    HV_BC_FORMAT_QSTR,      // var-uint string index into the module's qstr_table
    HV_BC_FORMAT_VAR_UINT,  // var-uint (LOAD_CONST_SMALL_INT: signed var-int)
    HV_BC_FORMAT_OFFSET,    // jump offset, signed or unsigned by opcode (hv_bc_jump_is_signed)
};

inline constexpr int HV_BC_VAR = -1;  // stack effect depends on the argument

// X(name, opcode, format, pops, pushes)
#define HV_BC_OPCODES(X) \
    X(LOAD_CONST_STRING, 0x10, QSTR, 0, 1) \
    X(LOAD_NAME, 0x11, QSTR, 0, 1) \
    X(LOAD_GLOBAL, 0x12, QSTR, 0, 1) \
    X(LOAD_ATTR, 0x13, QSTR, 1, 1) \
    X(LOAD_METHOD, 0x14, QSTR, 1, 2) \
    X(LOAD_SUPER_METHOD, 0x15, QSTR, 3, 2) \
    X(STORE_NAME, 0x16, QSTR, 1, 0) \
    X(STORE_GLOBAL, 0x17, QSTR, 1, 0) \
    X(STORE_ATTR, 0x18, QSTR, 2, 0) \
    X(DELETE_NAME, 0x19, QSTR, 0, 0) \
    X(DELETE_GLOBAL, 0x1A, QSTR, 0, 0) \
    X(IMPORT_NAME, 0x1B, QSTR, 2, 1) \
    X(IMPORT_FROM, 0x1C, QSTR, 1, 2) \
    /* child index, then one byte n: n cells -> function */ \
    X(MAKE_CLOSURE, 0x20, VAR_UINT, HV_BC_VAR, 1) \
    /* child index, then one byte n: pos defaults, kw defaults, n cells -> function */ \
    X(MAKE_CLOSURE_DEFARGS, 0x21, VAR_UINT, HV_BC_VAR, 1) \
    X(LOAD_CONST_SMALL_INT, 0x22, VAR_UINT, 0, 1) \
    X(LOAD_CONST_OBJ, 0x23, VAR_UINT, 0, 1) \
    X(LOAD_FAST_N, 0x24, VAR_UINT, 0, 1) \
    X(LOAD_DEREF, 0x25, VAR_UINT, 0, 1) \
    X(STORE_FAST_N, 0x26, VAR_UINT, 1, 0) \
    X(STORE_DEREF, 0x27, VAR_UINT, 1, 0) \
    X(DELETE_FAST, 0x28, VAR_UINT, 0, 0) \
    X(DELETE_DEREF, 0x29, VAR_UINT, 0, 0) \
    /* n values -> tuple / list / set */ \
    X(BUILD_TUPLE, 0x2A, VAR_UINT, HV_BC_VAR, 1) \
    X(BUILD_LIST, 0x2B, VAR_UINT, HV_BC_VAR, 1) \
    X(BUILD_MAP, 0x2C, VAR_UINT, 0, 1) \
    X(BUILD_SET, 0x2D, VAR_UINT, HV_BC_VAR, 1) \
    /* n = 2 or 3 values -> slice */ \
    X(BUILD_SLICE, 0x2E, VAR_UINT, HV_BC_VAR, 1) \
    /* (offset << 2) | t: t 0 list append, 2 set add (value ->), 1 dict store (value, key ->) */ \
    X(STORE_COMP, 0x2F, VAR_UINT, HV_BC_VAR, 0) \
    /* seq -> n values */ \
    X(UNPACK_SEQUENCE, 0x30, VAR_UINT, 1, HV_BC_VAR) \
    /* n_left | n_right << 8: seq -> n_right values, list, n_left values */ \
    X(UNPACK_EX, 0x31, VAR_UINT, 1, HV_BC_VAR) \
    X(MAKE_FUNCTION, 0x32, VAR_UINT, 0, 1) \
    X(MAKE_FUNCTION_DEFARGS, 0x33, VAR_UINT, 2, 1) \
    /* n_pos | n_kw << 8: fun, n_pos args, n_kw pairs -> result; _VAR_KW: plus the star mask on top */ \
    X(CALL_FUNCTION, 0x34, VAR_UINT, HV_BC_VAR, 1) \
    X(CALL_FUNCTION_VAR_KW, 0x35, VAR_UINT, HV_BC_VAR, 1) \
    /* as the calls above with a method/self pair in place of fun */ \
    X(CALL_METHOD, 0x36, VAR_UINT, HV_BC_VAR, 1) \
    X(CALL_METHOD_VAR_KW, 0x37, VAR_UINT, HV_BC_VAR, 1) \
    /* signed offset, then one byte: blocks to leave, bit 7 set to also drop a for-loop iterator */ \
    X(UNWIND_JUMP, 0x40, OFFSET, 0, 0) \
    X(JUMP, 0x42, OFFSET, 0, 0) \
    X(POP_JUMP_IF_TRUE, 0x43, OFFSET, 1, 0) \
    X(POP_JUMP_IF_FALSE, 0x44, OFFSET, 1, 0) \
    /* value -> value when jumping, else popped */ \
    X(JUMP_IF_TRUE_OR_POP, 0x45, OFFSET, 1, HV_BC_VAR) \
    X(JUMP_IF_FALSE_OR_POP, 0x46, OFFSET, 1, HV_BC_VAR) \
    /* manager -> exit method, self, result of __enter__ */ \
    X(SETUP_WITH, 0x47, OFFSET, 1, 3) \
    X(SETUP_EXCEPT, 0x48, OFFSET, 0, 0) \
    X(SETUP_FINALLY, 0x49, OFFSET, 0, 0) \
    X(POP_EXCEPT_JUMP, 0x4A, OFFSET, 0, 0) \
    /* iterator state (4 slots) -> iterator state, next value; drops the state and jumps when exhausted */ \
    X(FOR_ITER, 0x4B, OFFSET, 0, 1) \
    X(LOAD_CONST_FALSE, 0x50, BYTE, 0, 1) \
    X(LOAD_CONST_NONE, 0x51, BYTE, 0, 1) \
    X(LOAD_CONST_TRUE, 0x52, BYTE, 0, 1) \
    X(LOAD_NULL, 0x53, BYTE, 0, 1) \
    X(LOAD_BUILD_CLASS, 0x54, BYTE, 0, 1) \
    X(LOAD_SUBSCR, 0x55, BYTE, 2, 1) \
    X(STORE_SUBSCR, 0x56, BYTE, 3, 0) \
    X(DUP_TOP, 0x57, BYTE, 1, 2) \
    X(DUP_TOP_TWO, 0x58, BYTE, 2, 4) \
    X(POP_TOP, 0x59, BYTE, 1, 0) \
    X(ROT_TWO, 0x5A, BYTE, 2, 2) \
    X(ROT_THREE, 0x5B, BYTE, 3, 3) \
    /* exit method, self, marker -> marker (see the virtual machine) */ \
    X(WITH_CLEANUP, 0x5C, BYTE, HV_BC_VAR, HV_BC_VAR) \
    X(END_FINALLY, 0x5D, BYTE, 1, 0) \
    X(GET_ITER, 0x5E, BYTE, 1, 1) \
    /* obj -> iterator state in 4 slots */ \
    X(GET_ITER_STACK, 0x5F, BYTE, 1, 4) \
    X(STORE_MAP, 0x62, BYTE, 3, 1) \
    X(RETURN_VALUE, 0x63, BYTE, 1, 0) \
    X(RAISE_LAST, 0x64, BYTE, 0, 0) \
    X(RAISE_OBJ, 0x65, BYTE, 1, 0) \
    X(RAISE_FROM, 0x66, BYTE, 2, 0) \
    X(YIELD_VALUE, 0x67, BYTE, 1, 1) \
    X(YIELD_FROM, 0x68, BYTE, 2, 1) \
    X(IMPORT_STAR, 0x69, BYTE, 1, 0)

enum : uint8_t {
#define HV_BC_ENUM(name, op, fmt, pops, pushes) HV_BC_##name = op,
    HV_BC_OPCODES(HV_BC_ENUM)
#undef HV_BC_ENUM
};

// One-byte instructions with their operand in the opcode.
enum : uint8_t {
    HV_BC_LOAD_CONST_SMALL_INT_MULTI = 0x70,  // 0x70..0xAF: pushes opcode - 0x80 (-16..47)
    HV_BC_LOAD_FAST_MULTI = 0xB0,             // 0xB0..0xBF: pushes local slot opcode - 0xB0
    HV_BC_STORE_FAST_MULTI = 0xC0,            // 0xC0..0xCF: pops into local slot opcode - 0xC0
    HV_BC_UNARY_OP_MULTI = 0xD0,              // 0xD0..0xD3: a -> op(a), op = opcode - 0xD0
    HV_BC_BINARY_OP_MULTI = 0xD7,             // 0xD7..0xF9: a, b -> a op b, op = opcode - 0xD7
};
inline constexpr int HV_BC_LOAD_CONST_SMALL_INT_MULTI_NUM = 64;
inline constexpr int HV_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS = 16;  // value = index - 16
inline constexpr int HV_BC_LOAD_FAST_MULTI_NUM = 16;
inline constexpr int HV_BC_STORE_FAST_MULTI_NUM = 16;
inline constexpr int HV_BC_UNARY_OP_MULTI_NUM = 4;    // positive, negative, invert, not
inline constexpr int HV_BC_BINARY_OP_MULTI_NUM = 35;  // runtime binary operators 0..34

// Signed jumps: UNWIND_JUMP, JUMP, POP_JUMP_IF_TRUE/FALSE; the other offset instructions are unsigned.
constexpr bool hv_bc_jump_is_signed(uint8_t op) {
    return op == HV_BC_UNWIND_JUMP || (op >= HV_BC_JUMP && op <= HV_BC_POP_JUMP_IF_FALSE);
}
// True for MAKE_CLOSURE, MAKE_CLOSURE_DEFARGS and UNWIND_JUMP, which carry one more byte after the argument.
constexpr bool hv_bc_has_extra_byte(uint8_t op) {
    return op == HV_BC_MAKE_CLOSURE || op == HV_BC_MAKE_CLOSURE_DEFARGS || op == HV_BC_UNWIND_JUMP;
}

// Whether `op` is a valid opcode byte.
constexpr bool hv_bc_is_valid(uint8_t op) {
    if (op >= HV_BC_LOAD_CONST_SMALL_INT_MULTI && op < HV_BC_UNARY_OP_MULTI + HV_BC_UNARY_OP_MULTI_NUM) {
        return true;
    }
    if (op >= HV_BC_BINARY_OP_MULTI && op < HV_BC_BINARY_OP_MULTI + HV_BC_BINARY_OP_MULTI_NUM) {
        return true;
    }
#define HV_BC_CASE(name, opc, fmt, pops, pushes) \
    if (op == (opc)) { \
        return true; \
    }
    HV_BC_OPCODES(HV_BC_CASE)
#undef HV_BC_CASE
    return false;
}

// The argument format of a valid opcode (from its high nibble).
constexpr hv_bc_format_t hv_bc_format_of(uint8_t op) {
    switch (op >> 4) {
        case 0x1:
            return HV_BC_FORMAT_QSTR;
        case 0x2:
        case 0x3:
            return HV_BC_FORMAT_VAR_UINT;
        case 0x4:
            return HV_BC_FORMAT_OFFSET;
        default:
            return HV_BC_FORMAT_BYTE;
    }
}

#define HV_BC_CHECK_FORMAT(name, opc, fmt, pops, pushes) \
    static_assert(hv_bc_format_of(opc) == HV_BC_FORMAT_##fmt, "format of " #name " follows its high nibble");
HV_BC_OPCODES(HV_BC_CHECK_FORMAT)
#undef HV_BC_CHECK_FORMAT

// ---- Operand decoders ----
//
// One decoder per argument encoding, shared by the virtual machine, the disassembler and the .hvb verifier.
// Each reads the operand at `ip` and advances `ip` past it. Checked = true is for outside input: the operand
// must lie inside [ip, end), a var-uint take at most four bytes (28 bits) and a small integer at most five
// groups and fit 31 bits; otherwise the answer is false and `ip` is left anywhere up to `end`. Checked =
// false is for code the compiler wrote or the verifier passed: `end` is not looked at, the answer is always
// true, and the decoding compiles to the bare loads and shifts of the machine's dispatch loop.

// The 7-bit groups of a var-uint or a small integer, gathered into *v (which holds the sign to start from);
// checked, at most `max_groups` of them inside [ip, end).
template <bool Checked, typename Word>
inline bool hv_bc_read_groups(
    const uint8_t *&ip, [[maybe_unused]] const uint8_t *end, [[maybe_unused]] int max_groups, Word *v) {
    uint8_t b;
    [[maybe_unused]] int n = 0;
    do {
        if constexpr (Checked) {
            if (ip >= end || n == max_groups) {
                return false;
            }
            n++;
        }
        b = *ip++;
        *v = (Word)((*v << 7) | (b & 0x7f));
    } while (b & 0x80);
    return true;
}

// var-uint.
template <bool Checked>
inline bool hv_bc_read_uint(const uint8_t *&ip, const uint8_t *end, size_t *out) {
    size_t v = 0;
    if (!hv_bc_read_groups<Checked>(ip, end, 4, &v)) {
        return false;
    }
    *out = v;
    return true;
}

// LOAD_CONST_SMALL_INT's signed groups: bit 6 of the first is the sign.
template <bool Checked>
inline bool hv_bc_read_sint(const uint8_t *&ip, const uint8_t *end, int32_t *out) {
    // Checked, the groups gather in 64 bits, so that a value too wide for a small integer shows.
    using word_t = std::conditional_t<Checked, uint64_t, uint32_t>;
    if constexpr (Checked) {
        if (ip >= end) {
            return false;
        }
    }
    word_t v = (*ip & 0x40) ? ~(word_t)0 : 0;
    if (!hv_bc_read_groups<Checked>(ip, end, 5, &v)) {
        return false;
    }
    if constexpr (Checked) {
        if ((int64_t)v < -(int64_t)0x40000000 || (int64_t)v > 0x3fffffff) {
            return false;
        }
    }
    *out = (int32_t)v;
    return true;
}

// A jump offset, relative to the end of the whole instruction; `is_signed` as hv_bc_jump_is_signed says.
template <bool Checked>
inline bool hv_bc_read_offset(const uint8_t *&ip, [[maybe_unused]] const uint8_t *end, bool is_signed, int32_t *out) {
    if constexpr (Checked) {
        if (ip >= end) {
            return false;
        }
    }
    int32_t v = ip[0];
    if (v & 0x80) {
        if constexpr (Checked) {
            if (ip + 1 >= end) {
                return false;
            }
        }
        v = (v & 0x7f) | ((int32_t)ip[1] << 7);
        ip += 2;
        *out = is_signed ? v - 16384 : v;
        return true;
    }
    ip += 1;
    *out = is_signed ? v - 64 : v;
    return true;
}

// The unchecked decoders by name, for the machine's dispatch loop and the prelude.
inline size_t hv_decode_uint(const uint8_t **ptr) {
    size_t v;
    hv_bc_read_uint<false>(*ptr, nullptr, &v);
    return v;
}
inline size_t hv_decode_uint_value(const uint8_t *ptr) { return hv_decode_uint(&ptr); }
inline const uint8_t *hv_decode_uint_skip(const uint8_t *ptr) {
    hv_decode_uint(&ptr);
    return ptr;
}
inline int32_t hv_bc_decode_sint(const uint8_t *&ip) {
    int32_t v;
    hv_bc_read_sint<false>(ip, nullptr, &v);
    return v;
}
// The offset of the jump instruction `op` (a constant where the machine decodes it, so the sign folds away).
inline int32_t hv_bc_decode_jump(uint8_t op, const uint8_t *&ip) {
    int32_t v;
    hv_bc_read_offset<false>(ip, nullptr, hv_bc_jump_is_signed(op), &v);
    return v;
}

// One whole instruction, as the verifier checks it, hvb-cross walks it and the disassembler lists it.
typedef struct hv_bc_insn_t {
    uint8_t op;
    uint8_t extra;    // the byte after the argument (MAKE_CLOSURE*, UNWIND_JUMP)
    size_t len;       // bytes of the whole instruction
    size_t arg;       // var-uint argument, string index or unsigned jump distance
    int32_t sarg;     // LOAD_CONST_SMALL_INT value or signed jump distance
    bool has_target;  // a jump: target is the offset it may go to
    size_t target;
} hv_bc_insn_t;

// Decodes the instruction at offset `pos` of the code `code`; false when the byte there is no opcode.
// Checked, also false when the instruction runs past `len`, has a var-uint longer than four bytes, a small
// integer that does not fit, or a jump outside 0..len; unchecked, `len` is not looked at.
template <bool Checked>
bool hv_bc_read_insn(const uint8_t *code, [[maybe_unused]] size_t len, size_t pos, hv_bc_insn_t *insn) {
    if constexpr (Checked) {
        if (pos >= len) {
            return false;
        }
    }
    const uint8_t *p = code + pos;
    const uint8_t *end = Checked ? code + len : nullptr;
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
            if (!hv_bc_read_uint<Checked>(p, end, &insn->arg)) {
                return false;
            }
            break;
        case HV_BC_FORMAT_VAR_UINT:
            if (op == HV_BC_LOAD_CONST_SMALL_INT ? !hv_bc_read_sint<Checked>(p, end, &insn->sarg)
                                                 : !hv_bc_read_uint<Checked>(p, end, &insn->arg)) {
                return false;
            }
            break;
        case HV_BC_FORMAT_OFFSET:
            if (!hv_bc_read_offset<Checked>(p, end, hv_bc_jump_is_signed(op), &insn->sarg)) {
                return false;
            }
            insn->has_target = true;
            break;
    }
    if (hv_bc_has_extra_byte(op)) {
        if constexpr (Checked) {
            if (p >= end) {
                return false;
            }
        }
        insn->extra = *p++;
    }
    insn->len = (size_t)(p - (code + pos));
    if (insn->has_target) {
        int64_t t = (int64_t)(pos + insn->len) + insn->sarg;
        if constexpr (Checked) {
            if (t < 0 || t >= (int64_t)len) {
                return false;
            }
        }
        insn->target = (size_t)t;
        insn->arg = (size_t)(insn->sarg < 0 ? 0 : insn->sarg);
    }
    return true;
}
