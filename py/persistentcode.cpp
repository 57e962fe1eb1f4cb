// Loading compiled-module files (.hvb): the header, the string and constant tables, and the raw codes, each
// code block checked by the verifier (py/hvb_verify.h) before it can run; see py/persistentcode.h for the
// layout and what is refused.
#include "py/persistentcode.h"

#include "py/bc.h"
#include "py/hal.h"
#include "py/hvb_verify.h"
#include "py/nlr.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/unicode.h"

namespace {

// Reads a compiled module strictly forward from a byte reader and refuses it by raising as soon as
// something does not fit. hv_raw_code_load checks the header, allocates both constant tables as
// one block, fills them, then loads the raw code tree. The loader record carries the reader and
// the table sizes through all the helpers, because the verifier needs the tables to judge each
// code block. The order of the steps is the order of the data in the file, so none can be moved.
struct loader_t {
    hv_reader_t *reader;
    uint16_t *qstr_table;
    size_t n_qstr;
    size_t n_obj;
};

uint8_t read_byte(loader_t *ld) {
    hv_unichar_t c = ld->reader->readbyte(ld->reader->data);
    if (c == HV_READER_EOF) {
        hv_hvb_incompatible();  // the file ends early
    }
    return (uint8_t)c;
}

// A var-uint of at most `max`.
size_t read_uint(loader_t *ld, size_t max) {
    // Seven bits per byte, highest group first, with the top bit set on all but the last byte:
    // 0x82 0x2c is 2 * 128 + 44 = 300.
    size_t v = 0;
    for (int i = 0; i < 5; i++) {
        uint8_t b = read_byte(ld);
        v = (v << 7) | (b & 0x7f);
        // Checked after every byte, so the next shift cannot lose high bits: the largest limit
        // used here, 0xffffff, grows to at most 0x7fffffff.
        if (v > max) {
            hv_hvb_incompatible();
        }
        if ((b & 0x80) == 0) {
            return v;
        }
    }
    hv_hvb_incompatible();
}

void read_bytes(loader_t *ld, uint8_t *buf, size_t n) {
    for (size_t i = 0; i < n; i++) {
        buf[i] = read_byte(ld);
    }
}

// `len` bytes of text into a new heap buffer; with `terminated`, a 0 byte must follow.
uint8_t *read_text(loader_t *ld, size_t len, bool terminated) {
    // The extra byte holds the 0 added below, even for data that has none in the file. Whoever
    // frees the buffer must therefore pass len + 1.
    uint8_t *buf = m_new(uint8_t, len + 1);
    read_bytes(ld, buf, len);
    if (terminated && read_byte(ld) != 0) {
        hv_hvb_incompatible();
    }
    buf[len] = 0;
    return buf;
}

qstr load_qstr(loader_t *ld) {
    // Bit 0 chooses the form: 7 means static string 3, while 6 means three bytes of text and a 0
    // byte.
    size_t v = read_uint(ld, 0x1ffff);
    if (v & 1) {
        if ((v >> 1) >= HV_QSTRnumber_of) {
            hv_hvb_incompatible();
        }
        return v >> 1;
    }
    size_t len = v >> 1;
    if (len > QSTR_MAX_LEN) {
        hv_hvb_incompatible();
    }
    uint8_t *buf = read_text(ld, len, true);
    if (!utf8_check(buf, len)) {
        hv_hvb_incompatible();
    }
    qstr q = qstr_from_strn((const char *)buf, len);
    m_del(uint8_t, buf, len + 1);
    // The table stores 16-bit numbers, so a larger one would be cut to the number of another
    // string.
    if (q > 0xffff) {
        hv_hvb_incompatible();
    }
    return q;
}

hv_obj_t load_obj(loader_t *ld) {
    // Tuples nest through recursion, so the depth is decided by the file and has to be checked
    // against the stack.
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
                    hv_hvb_incompatible();
                }
                o = hv_obj_new_str(s, len);
            } else if (type == HV_PERSISTENT_OBJ_BYTES) {
                o = len == 0 ? hv_const_empty_bytes : hv_obj_new_bytes(buf, len);
            } else if (type == HV_PERSISTENT_OBJ_INT) {
                // An optional minus sign and decimal digits, nothing else.
                size_t i = (len > 0 && s[0] == '-') ? 1 : 0;
                // An empty text and a lone "-" both end up here, with no digit to read.
                if (i == len) {
                    hv_hvb_incompatible();
                }
                // hv_parse_num_integer alone would also accept spaces, "+" and "_".
                for (; i < len; i++) {
                    if (s[i] < '0' || s[i] > '9') {
                        hv_hvb_incompatible();
                    }
                }
                o = hv_parse_num_integer(s, len, 10, nullptr);
            } else {
                // With force_complex false, a complex constant is a single part such as "2j";
                // "1+2j" is refused.
                o = hv_parse_num_decimal(s, len, type == HV_PERSISTENT_OBJ_COMPLEX, false, nullptr);
            }
            m_del(uint8_t, buf, len + 1);
            return o;
        }
        default:
            hv_hvb_incompatible();
    }
}

hv_raw_code_t *load_raw_code(loader_t *ld) {
    hv_cstack_check();
    // The limit leaves room for a full-length block plus the three low bits. A value of 84 is kind
    // 0, children present, and a block of 10 bytes.
    size_t kind_len = read_uint(ld, (HV_PERSISTENT_MAX_CODE << 3) | 7);
    if ((kind_len & 3) != 0) {
        hv_hvb_incompatible();  // only bytecode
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
                // Children come before the check of their parent because the verifier is given the
                // finished child array. Each child has thus been verified by its own call.
                children[i] = load_raw_code(ld);
            }
        }
    }
    hv_hvb_tables_t tables = {ld->qstr_table, ld->n_qstr, ld->n_obj};
    hv_hvb_verify_code(&tables, code, len, children, n_children);
    const uint8_t *ip = code;
    size_t n_state, n_exc_stack, n_pos, n_kwonly, n_def;
    unsigned flags;
    // This decoder gets no block length, so it may run only after the verifier has accepted the
    // block. Just the flags are used afterwards.
    hv_bytecode_decode_signature(&ip, &n_state, &n_exc_stack, &flags, &n_pos, &n_kwonly, &n_def);
    hv_raw_code_t *rc = hv_emit_glue_new_raw_code();
    // The raw code is handed both buffers, so neither is freed here. The child count is not passed
    // on.
    hv_emit_glue_assign_bytecode(rc, code, children, (uint16_t)flags);
    return rc;
}

// callback has to stay the first field: only its address is registered, and close_reader casts its
// argument to the whole record.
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
    // Tested before the general check so that this format gets its own message.
    if (header[0] == HV_PERSISTENT_MAGIC_HALVYN) {
        hv_raise_ValueError(HV_ERROR_TEXT("Halvyn .hvb file; use Ondrel hvb-cross"));
    }
    // The mask leaves out bit 6 of the feature byte, which is tested separately below: 0x43 gives
    // architecture 0 and sub-version 3, and is then refused for bit 6.
    unsigned arch = (header[2] >> 2) & 0x2f;
    unsigned sub_version = header[2] & 3;
    // The sub-version counts only when an architecture is named. A compiler with wider small
    // integers than HV_PERSISTENT_SMALL_INT_BITS is refused, one with narrower ones is accepted.
    if (header[0] != HV_PERSISTENT_MAGIC || header[1] != HV_PERSISTENT_VERSION
        || (arch != 0 && sub_version != HV_PERSISTENT_SUB_VERSION) || header[3] > HV_PERSISTENT_SMALL_INT_BITS) {
        hv_hvb_incompatible();
    }
    if (arch != 0) {
        hv_raise_ValueError(HV_ERROR_TEXT("native code in .hvb unsupported"));
    }
    if (header[2] & 0x40) {
        hv_hvb_incompatible();
    }
}

}  // namespace

void hv_raw_code_load(hv_reader_t *reader, hv_compiled_module_t *cm) {
    close_reader_t ctx;
    ctx.reader = reader;
    // Registered before the first read, since any read can raise and the reader must be closed
    // then too.
    nlr_push_jump_callback(&ctx.callback, close_reader);
    loader_t ld = {reader, nullptr, 0, 0};
    check_header(&ld);
    ld.n_qstr = read_uint(&ld, HV_PERSISTENT_MAX_TABLE);
    ld.n_obj = read_uint(&ld, HV_PERSISTENT_MAX_TABLE);
    // Rounds the string table up so that the objects behind it are aligned: with 4-byte objects,
    // three strings take 6 bytes and are given 8.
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
        hv_hvb_incompatible();
    }
    // Assigned last, so the caller receives raw code only after the whole tree has been verified.
    cm->rc = load_raw_code(&ld);
    // Passing true also runs the callback, which closes the reader after a successful load.
    nlr_pop_jump_callback(true);
}

void hv_raw_code_load_mem(const uint8_t *buf, size_t len, hv_compiled_module_t *cm) {
    // A local reader is enough, because hv_raw_code_load closes it before it returns or raises.
    hv_reader_t reader;
    hv_reader_new_mem(&reader, buf, len, 0);
    hv_raw_code_load(&reader, cm);
}

void hv_raw_code_load_file(qstr filename, hv_compiled_module_t *cm) {
    hv_reader_t reader;
    // A failed open raises before the close callback is registered, so close is not called for a
    // file that never opened.
    hv_hal_reader_new_file(&reader, filename);
    hv_raw_code_load(&reader, cm);
}
