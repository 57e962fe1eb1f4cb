// The .hvb writer: walks the compiled records to find each code block's length, child count and the
// table entries the code uses, then writes them in file order.
#include "tools/hvb-cross/hvb_writer.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "py/bc.h"
#include "py/bc0.h"
#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/parse.h"
#include "py/parsenum.h"
#include "py/persistentcode.h"
#include "py/qstr.h"

namespace {

// Shared by the walk over a whole module, since all its blocks index the same two tables. Zero
// means that nothing was used, and once `ok` turns false the walk stops.
struct walk_t {
    size_t max_qstr = 0;  // highest string index used, plus one
    size_t max_obj = 0;   // highest constant index used, plus one
    bool ok = true;
};

struct block_info_t {
    size_t len = 0;         // prelude and bytecode
    size_t n_children = 0;  // highest child index used, plus one
};

// The block's used length (the emitter zero-fills what follows the code, and no instruction starts with 0)
// and its uses of the tables.
block_info_t measure(const hv_raw_code_t *rc, walk_t *w) {
    block_info_t info;
    const uint8_t *code = rc->fun_data;
    // The size of the heap block is only an upper bound for the code's length; fun_data must
    // therefore point to the start of a block of the collected heap.
    size_t avail = gc_nbytes(code);
    hv_bytecode_prelude_t pre;
    if (!hv_persistent_decode_prelude(code, avail, &pre)) {
        w->ok = false;
        return info;
    }
    auto use_qstr = [w](size_t idx) {
        if (idx + 1 > w->max_qstr) {
            w->max_qstr = idx + 1;
        }
    };
    use_qstr(pre.qstr_block_name_idx);
    // Argument names are string indexes too, and may be the highest ones in the block, so they
    // count even if no instruction uses them. hv_decode_uint moves `p` to the next name.
    const uint8_t *p = pre.arg_names;
    for (size_t i = 0; i < pre.n_pos_args + pre.n_kwonly_args; i++) {
        use_qstr(hv_decode_uint(&p));
    }
    const uint8_t *ops = pre.opcodes;
    size_t ops_avail = avail - (size_t)(ops - code);
    size_t pos = 0;
    while (pos < ops_avail && ops[pos] != 0) {
        hv_bc_insn_t in;
        if (!hv_bc_decode_insn(ops, ops_avail, pos, &in)) {
            w->ok = false;
            return info;
        }
        if (hv_bc_format_of(in.op) == HV_BC_FORMAT_QSTR) {
            use_qstr(in.arg);
        } else if (in.op == HV_BC_LOAD_CONST_OBJ) {
            if (in.arg + 1 > w->max_obj) {
                w->max_obj = in.arg + 1;
            }
        } else if (in.op == HV_BC_MAKE_FUNCTION || in.op == HV_BC_MAKE_FUNCTION_DEFARGS || in.op == HV_BC_MAKE_CLOSURE
                   || in.op == HV_BC_MAKE_CLOSURE_DEFARGS) {
            // Children are counted by index, not by use: if the code makes only children 0 and 2,
            // the count is 3 and child 1 is written as well.
            if (in.arg + 1 > info.n_children) {
                info.n_children = in.arg + 1;
            }
        }
        pos += in.len;
    }
    info.len = (size_t)(ops - code) + pos;
    return info;
}

// Visits a block before its children, gathering the table sizes in `w`. Testing w->ok in the loop
// ends it after a failed measure, here or in a child, when the child count cannot be relied on.
void walk_tables(const hv_raw_code_t *rc, walk_t *w) {
    block_info_t info = measure(rc, w);
    for (size_t i = 0; w->ok && i < info.n_children; i++) {
        if (rc->children == nullptr || rc->children[i]->kind != HV_CODE_BYTECODE) {
            w->ok = false;
            return;
        }
        walk_tables(rc->children[i], w);
    }
}

// Writes seven bits per byte, highest group first, with the top bit set on all but the last byte.
// The groups are collected lowest first and then sent out backwards: 300 gives 0x2c and 2, written
// as 0x82 0x2c. Zero still takes one byte.
void put_uint(std::string &out, size_t v) {
    uint8_t buf[8];
    size_t n = 0;
    do {
        buf[n++] = v & 0x7f;
        v >>= 7;
    } while (v != 0);
    while (n > 1) {
        out += (char)(buf[--n] | 0x80);
    }
    out += (char)buf[0];
}

// The length written leaves out the terminating zero byte.
void put_text(std::string &out, const char *s, size_t len, bool terminated) {
    put_uint(out, len);
    out.append(s, len);
    if (terminated) {
        out += '\0';
    }
}

// Shortest decimal text that reads back as the same float word.
bool float_text(hv_float_t f, std::string &text) {
    hv_obj_t want = hv_obj_new_float(f);
    // 17 significant digits are enough to tell any two doubles apart. Starting at 6 still gives
    // short text, because %g drops trailing zeros: 0.5 is written as "0.5".
    for (int digits = 6; digits <= 17; digits++) {
        char buf[48];
        snprintf(buf, sizeof buf, "%.*g", digits, (double)f);
        size_t len = strlen(buf);
        if (hv_parse_num_decimal(buf, len, false, false, nullptr) == want) {
            text.assign(buf, len);
            return true;
        }
    }
    return false;
}

// Appends a type byte and then the value, calling itself for the items of a tuple. On failure
// `error` is set, but `out` may already hold part of the value, such as a tuple's count and first
// items, so the caller must discard it.
bool put_obj(std::string &out, hv_obj_t o, std::string &error) {
    if (o == hv_const_none) {
        out += (char)HV_PERSISTENT_OBJ_NONE;
    } else if (o == hv_const_false) {
        out += (char)HV_PERSISTENT_OBJ_FALSE;
    } else if (o == hv_const_true) {
        out += (char)HV_PERSISTENT_OBJ_TRUE;
    } else if (o == hv_const_ellipsis) {
        out += (char)HV_PERSISTENT_OBJ_ELLIPSIS;
    } else if (hv_obj_is_str(o) || hv_obj_is_type(o, &hv_type_bytes)) {
        out += (char)(hv_obj_is_str(o) ? HV_PERSISTENT_OBJ_STR : HV_PERSISTENT_OBJ_BYTES);
        size_t len;
        const char *s = hv_obj_str_get_data(o, &len);
        put_text(out, s, len, true);
    } else if (hv_obj_is_small_int(o) || hv_obj_is_type(o, &hv_type_int)) {
        out += (char)HV_PERSISTENT_OBJ_INT;
        vstr_t v;
        hv_print_t print;
        vstr_init_print(&v, 16, &print);
        // Small and big integers both go out as decimal text, so the file does not depend on how
        // an integer is held in memory.
        hv_obj_print_helper(&print, o, PRINT_STR);
        put_text(out, v.buf, v.len, false);
        vstr_clear(&v);
    } else if (hv_obj_is_float(o)) {
        std::string text;
        if (!float_text(hv_obj_float_get(o), text)) {
            error = "float constant without a decimal form";
            return false;
        }
        out += (char)HV_PERSISTENT_OBJ_FLOAT;
        put_text(out, text.data(), text.size(), false);
    } else if (hv_obj_is_type(o, &hv_type_complex)) {
        hv_float_t re, im;
        hv_obj_complex_get(o, &re, &im);
        std::string text;
        // The loader reads an imaginary literal; a real part cannot be written.
        if (re != 0 || signbit(re) || !float_text(im, text)) {
            error = "complex constant with a real part";
            return false;
        }
        out += (char)HV_PERSISTENT_OBJ_COMPLEX;
        text += 'j';
        put_text(out, text.data(), text.size(), false);
    } else if (hv_obj_is_type(o, &hv_type_tuple)) {
        const hv_obj_tuple_t *t = (const hv_obj_tuple_t *)HV_OBJ_TO_PTR(o);
        out += (char)HV_PERSISTENT_OBJ_TUPLE;
        put_uint(out, t->len);
        for (size_t i = 0; i < t->len; i++) {
            if (!put_obj(out, t->items[i], error)) {
                return false;
            }
        }
    } else {
        error = std::string("constant of type ") + qstr_str(hv_obj_get_type(o)->name) + " cannot be saved";
        return false;
    }
    return true;
}

// Writes a block followed by its children, depth first. It measures again but ignores the `ok`
// flag, so it may run only after walk_tables has accepted the whole tree.
void put_raw_code(std::string &out, const hv_raw_code_t *rc) {
    walk_t w;
    block_info_t info = measure(rc, &w);
    // The length sits above three low bits, of which bit 2 says that a child count follows: 20
    // bytes with children give 160 | 4 = 164, and without them 160.
    put_uint(out, (info.len << 3) | (info.n_children > 0 ? 4 : 0));
    out.append((const char *)rc->fun_data, info.len);
    if (info.n_children > 0) {
        put_uint(out, info.n_children);
        for (size_t i = 0; i < info.n_children; i++) {
            put_raw_code(out, rc->children[i]);
        }
    }
}

}  // namespace

bool hvb_write_module(
    const hv_raw_code_t *rc, const hv_module_constants_t *consts, std::string &out, std::string &error) {
    walk_t w;
    // Runs before anything is written, because the table sizes stand ahead of the code and depend
    // on every block.
    walk_tables(rc, &w);
    if (!w.ok) {
        error = "compiled code that cannot be saved";
        return false;
    }
    size_t n_qstr = w.max_qstr > 0 ? w.max_qstr : 1;  // string 0, the file name, is always written
    out += (char)HV_PERSISTENT_MAGIC;
    out += (char)HV_PERSISTENT_VERSION;
    out += (char)HV_PERSISTENT_SUB_VERSION;  // no machine code
    out += (char)HV_PERSISTENT_SMALL_INT_BITS;
    put_uint(out, n_qstr);
    put_uint(out, w.max_obj);
    for (size_t i = 0; i < n_qstr; i++) {
        qstr q = consts->qstr_table[i];
        // The low bit tells the two forms apart: string number 7 below the limit is written as 15,
        // while a new string of 5 bytes is written as 10, then its bytes and a zero.
        if (q < HV_QSTRnumber_of) {
            put_uint(out, (q << 1) | 1);
        } else {
            size_t len;
            const uint8_t *data = qstr_data(q, &len);
            put_uint(out, len << 1);
            out.append((const char *)data, len);
            out += '\0';
        }
    }
    for (size_t i = 0; i < w.max_obj; i++) {
        if (!put_obj(out, consts->obj_table[i], error)) {
            return false;
        }
    }
    put_raw_code(out, rc);
    return true;
}

// Needs the collected heap and the string table set up on the calling thread. An exception raised
// while parsing, compiling or writing lands after the `if`, where its printed form becomes
// `error`.
bool hvb_compile_source(const std::string &source, const char *source_name, std::string &out, std::string &error) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qstr name = qstr_from_str(source_name);
        hv_lexer_t *lex = hv_lexer_new_from_str_len(name, source.data(), source.size(), 0);
        hv_parse_tree_t tree = hv_parse(lex, HV_PARSE_FILE_INPUT);
        hv_module_context_t *context = m_new_obj(hv_module_context_t);
        hv_raw_code_t *rc = hv_compile_to_raw_code(&tree, name, false, context);
        bool ok = hvb_write_module(rc, &context->constants, out, error);
        // The handler must be removed before returning, or a later exception would jump into a
        // frame that no longer exists.
        nlr_pop();
        return ok;
    }
    vstr_t v;
    hv_print_t print;
    vstr_init_print(&v, 64, &print);
    hv_obj_print_exception(&print, (hv_obj_t)nlr.ret_val);
    error.assign(v.buf, v.len);
    vstr_clear(&v);
    return false;
}
