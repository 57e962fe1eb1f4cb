// The disassembler; see py/showbc.h. It reads the prelude and the instructions with the decoders the
// virtual machine runs them with, so that a listing shows what the machine will do.
#include "py/showbc.h"

#include "py/bc.h"
#include "py/bc0.h"
#include "py/gc.h"

// Prints a raw code and its descendants as text. hv_raw_code_print keeps a stack of pending raw
// codes; for each one print_code decodes the prelude, then walks the instructions alongside the
// line table, and count_children scans the same instructions again to learn how many children to
// push. One constants record serves the whole tree, since names and objects appear in the bytecode
// as indexes into its tables. Both walks step by the decoded instruction length, so a failed
// decode ends them.
static const char *opcode_name(uint8_t op) {
    switch (op) {
#define HV_BC_NAME(name, opc, fmt, pops, pushes) \
    case opc: \
        return #name;
        HV_BC_OPCODES(HV_BC_NAME)
#undef HV_BC_NAME
        default:
            break;
    }
    // Opcodes with their operand inside the byte occupy ranges, which the table's single cases do
    // not cover. These tests rely on the ranges lying in ascending order.
    if (op >= HV_BC_LOAD_CONST_SMALL_INT_MULTI && op < HV_BC_LOAD_FAST_MULTI) {
        return "LOAD_CONST_SMALL_INT_MULTI";
    }
    if (op >= HV_BC_LOAD_FAST_MULTI && op < HV_BC_STORE_FAST_MULTI) {
        return "LOAD_FAST_MULTI";
    }
    if (op >= HV_BC_STORE_FAST_MULTI && op < HV_BC_UNARY_OP_MULTI) {
        return "STORE_FAST_MULTI";
    }
    if (op >= HV_BC_UNARY_OP_MULTI && op < HV_BC_UNARY_OP_MULTI + HV_BC_UNARY_OP_MULTI_NUM) {
        return "UNARY_OP_MULTI";
    }
    // Whatever is left gets this name, so the caller must have decoded the opcode successfully
    // first.
    return "BINARY_OP_MULTI";
}

// Runtime operator numbers 0..34, for the listing. Keep in the order of hv_binary_op_t.
// clang-format off
static const char *const binary_op_names[HV_BC_BINARY_OP_MULTI_NUM] = {
    "<", ">", "==", "<=", ">=", "!=", "in", "is", "exception match",
    "|=", "^=", "&=", "<<=", ">>=", "+=", "-=", "*=", "@=", "//=", "/=", "%=", "**=",
    "|", "^", "&", "<<", ">>", "+", "-", "*", "@", "//", "/", "%", "**",
};
// clang-format on
static const char *const unary_op_names[HV_BC_UNARY_OP_MULTI_NUM] = {"+", "-", "~", "not"};

static void print_hex_bytes(const hv_print_t *print, const uint8_t *from, const uint8_t *to) {
    for (const uint8_t *b = from; b < to; b++) {
        hv_printf(print, b == from ? "%02x" : " %02x", *b);
    }
}

static qstr qstr_at(const hv_module_constants_t *consts, size_t idx) { return consts->qstr_table[idx]; }

static void print_code(const hv_print_t *print, const hv_raw_code_t *rc, const hv_module_constants_t *consts) {
    const uint8_t *code = rc->fun_data;
    hv_bytecode_prelude_t p;
    hv_bytecode_prelude_decode(code, &p);
    hv_printf(print, "code %q in %q\n", qstr_at(consts, p.qstr_block_name_idx), qstr_at(consts, 0));
    hv_print_str(print, "  prelude: ");
    // The prelude runs from the start of the block to the first instruction.
    print_hex_bytes(print, code, p.opcodes);
    hv_printf(print, "\n  n_state %u, n_exc_stack %u, flags 0x%02x, pos %u, kwonly %u, defaults %u\n",
        (unsigned)p.n_state, (unsigned)p.n_exc_stack, (unsigned)p.scope_flags, (unsigned)p.n_pos_args,
        (unsigned)p.n_kwonly_args, (unsigned)p.n_def_pos_args);
    if (p.n_pos_args + p.n_kwonly_args > 0) {
        hv_print_str(print, "  arguments:");
        const uint8_t *a = p.arg_names;
        for (size_t i = 0; i < p.n_pos_args + p.n_kwonly_args; i++) {
            // Each name index has a variable length; the decoder moves a on to the next one.
            hv_printf(print, " %q", qstr_at(consts, hv_decode_uint(&a)));
        }
        hv_print_str(print, "\n");
    }
    if (p.n_cell > 0) {
        hv_print_str(print, "  cells:");
        for (size_t i = 0; i < p.n_cell; i++) {
            hv_printf(print, " %u", p.cells[i]);
        }
        hv_print_str(print, "\n");
    }

    // The block may end in spare zero bytes; 0 is no opcode.
    size_t block = gc_nbytes(code);
    // A size of 0 from gc_nbytes gives no usable end, and the loop then stops only at a zero byte
    // or a failed decode.
    const uint8_t *end = block != 0 ? code + block : nullptr;
    const uint8_t *li = p.line_info;
    // shown_line starts at 0 and line at 1, so the first instruction gets a line heading.
    size_t li_offset = 0, line = 1, shown_line = 0;
    const uint8_t *ip = p.opcodes;
    while ((end == nullptr || ip < end) && *ip != 0) {
        size_t offset = ip - p.opcodes;
        while (li < p.line_info_top) {
            size_t b, l;
            const uint8_t *next = hv_bytecode_line_entry(li, &b, &l);
            if (offset - li_offset < b) {
                break;
            }
            li_offset += b;
            line += l;
            li = next;
        }
        if (line != shown_line) {
            hv_printf(print, "  line %u\n", (unsigned)line);
            shown_line = line;
        }

        hv_bc_insn_t in;
        // Without a decoded length the next instruction cannot be found, so the listing of this
        // block ends here.
        if (!hv_bc_read_insn<false>(p.opcodes, 0, offset, &in)) {
            hv_printf(print, "    %04x  %02x           invalid opcode\n", (unsigned)offset, *ip);
            break;
        }
        uint8_t op = in.op;
        vstr_t text;
        hv_print_t text_print;
        // The text is built in its own buffer because the hex column, printed first, must be
        // padded as one string.
        vstr_init_print(&text, 32, &text_print);
        const hv_print_t *tp = &text_print;
        hv_print_str(tp, opcode_name(op));
        switch (hv_bc_format_of(op)) {
            case HV_BC_FORMAT_QSTR:
                hv_printf(tp, op == HV_BC_LOAD_CONST_STRING ? " '%q'" : " %q", qstr_at(consts, in.arg));
                break;
            case HV_BC_FORMAT_VAR_UINT: {
                if (op == HV_BC_LOAD_CONST_SMALL_INT) {
                    hv_printf(tp, " %d", (int)in.sarg);
                    break;
                }
                size_t arg = in.arg;
                switch (op) {
                    case HV_BC_LOAD_CONST_OBJ:
                        hv_printf(tp, " #%u ", (unsigned)arg);
                        hv_obj_print_helper(tp, consts->obj_table[arg], PRINT_REPR);
                        break;
                    case HV_BC_MAKE_CLOSURE:
                    case HV_BC_MAKE_CLOSURE_DEFARGS:
                        hv_printf(tp, " child %u, %u cells", (unsigned)arg, in.extra);
                        break;
                    case HV_BC_MAKE_FUNCTION:
                    case HV_BC_MAKE_FUNCTION_DEFARGS:
                        hv_printf(tp, " child %u", (unsigned)arg);
                        break;
                    case HV_BC_CALL_FUNCTION:
                    case HV_BC_CALL_FUNCTION_VAR_KW:
                    case HV_BC_CALL_METHOD:
                    case HV_BC_CALL_METHOD_VAR_KW:
                        // Two counts share the argument: 0x0102 is listed as 2 pos, 1 kw.
                        hv_printf(tp, " %u pos, %u kw", (unsigned)(arg & 0xff), (unsigned)((arg >> 8) & 0xff));
                        break;
                    case HV_BC_UNPACK_EX:
                        hv_printf(tp, " %u left, %u right", (unsigned)(arg & 0xff), (unsigned)((arg >> 8) & 0xff));
                        break;
                    case HV_BC_STORE_COMP: {
                        // The low two bits select the kind and the rest is a depth: 9 is listed as
                        // "dict, 2 below". The fourth entry keeps index 3 inside the array.
                        static const char *const kinds[] = {"list", "dict", "set", "?"};
                        hv_printf(tp, " %s, %u below", kinds[arg & 3], (unsigned)(arg >> 2));
                        break;
                    }
                    default:
                        hv_printf(tp, " %u", (unsigned)arg);
                        break;
                }
                break;
            }
            case HV_BC_FORMAT_OFFSET:
                hv_printf(tp, " -> %04x", (unsigned)in.target);
                if (op == HV_BC_UNWIND_JUMP) {
                    // The low seven bits count blocks and the top bit is a flag: 0x82 is listed as
                    // "2 blocks, drop iterator".
                    hv_printf(tp, ", %u blocks%s", in.extra & 0x7f, (in.extra & 0x80) ? ", drop iterator" : "");
                }
                break;
            default:
                if (op >= HV_BC_LOAD_CONST_SMALL_INT_MULTI && op < HV_BC_LOAD_FAST_MULTI) {
                    // The operand is the opcode's distance from 0x80, so byte 0x85 is listed as 5
                    // and lower bytes as negative numbers.
                    hv_printf(tp, " %d", (int)op - 0x80);
                } else if (op >= HV_BC_LOAD_FAST_MULTI && op < HV_BC_UNARY_OP_MULTI) {
                    // The low four bits are the slot, as in b0 for slot 0; this needs each group
                    // to start at a multiple of 16.
                    hv_printf(tp, " %u", (unsigned)(op & 0xf));
                } else if (op >= HV_BC_UNARY_OP_MULTI && op < HV_BC_UNARY_OP_MULTI + HV_BC_UNARY_OP_MULTI_NUM) {
                    hv_printf(tp, " %s", unary_op_names[op - HV_BC_UNARY_OP_MULTI]);
                } else if (op >= HV_BC_BINARY_OP_MULTI) {
                    // The distance from the first opcode of the group indexes the name table, so
                    // its order matters: distance 27 is "+".
                    hv_printf(tp, " %s", binary_op_names[op - HV_BC_BINARY_OP_MULTI]);
                }
                break;
        }
        hv_printf(print, "    %04x  ", (unsigned)offset);
        vstr_t hex;
        hv_print_t hex_print;
        vstr_init_print(&hex, 16, &hex_print);
        print_hex_bytes(&hex_print, ip, ip + in.len);
        // Twelve columns hold up to four bytes, which take 11 characters; longer instructions push
        // the text to the right.
        hv_printf(print, "%-12s %s\n", vstr_null_terminated_str(&hex), vstr_null_terminated_str(&text));
        vstr_clear(&hex);
        vstr_clear(&text);
        ip += in.len;
    }
}

// The number of child raw codes a code block refers to (the highest MAKE_FUNCTION/MAKE_CLOSURE index + 1).
static size_t count_children(const hv_raw_code_t *rc) {
    hv_bytecode_prelude_t p;
    hv_bytecode_prelude_decode(rc->fun_data, &p);
    size_t block = gc_nbytes(rc->fun_data);
    const uint8_t *end = block != 0 ? rc->fun_data + block : nullptr;
    size_t n_children = 0;
    hv_bc_insn_t in;
    // Ends under the same conditions as the listing loop, so children referred to only after an
    // undecodable instruction are not counted. The end test comes before the read of *ip, and the
    // decode fills in before the step uses its length.
    for (const uint8_t *ip = p.opcodes; (end == nullptr || ip < end) && *ip != 0
                                        && hv_bc_read_insn<false>(p.opcodes, 0, (size_t)(ip - p.opcodes), &in);
         ip += in.len) {
        if (in.op == HV_BC_MAKE_FUNCTION || in.op == HV_BC_MAKE_FUNCTION_DEFARGS || in.op == HV_BC_MAKE_CLOSURE
            || in.op == HV_BC_MAKE_CLOSURE_DEFARGS) {
            // The highest index matters, not the number of references: indexes 0, 2 and 2 give 3,
            // which includes child 1.
            if (in.arg + 1 > n_children) {
                n_children = in.arg + 1;
            }
        }
    }
    return n_children;
}

void hv_raw_code_print(const hv_print_t *print, const hv_raw_code_t *rc, const hv_module_constants_t *consts) {
    // Depth first, children in order, with an explicit stack: scopes may nest deeper than the C stack allows.
    size_t alloc = 16, top = 0;
    const hv_raw_code_t **stack = m_new(const hv_raw_code_t *, alloc);
    stack[top++] = rc;
    while (top > 0) {
        const hv_raw_code_t *cur = stack[--top];
        // Null entries and code of other kinds are dropped without output, the root included.
        if (cur == nullptr || cur->kind != HV_CODE_BYTECODE) {
            continue;
        }
        print_code(print, cur, consts);
        size_t n = count_children(cur);
        if (top + n > alloc) {
            // Room for all n children is made before any is pushed. m_renew needs the old size, so
            // alloc is updated afterwards; it must stay exact for the final m_del.
            stack = m_renew(const hv_raw_code_t *, stack, alloc, top + n + 16);
            alloc = top + n + 16;
        }
        // Pushed last to first so that child 0 is popped next, and its whole subtree is listed
        // before child 1.
        for (size_t i = n; i > 0; i--) {
            stack[top++] = cur->children[i - 1];
        }
    }
    m_del(const hv_raw_code_t *, stack, alloc);
}
