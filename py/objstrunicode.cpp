// The str type's own slots: construction from objects and bytes, repr with its escapes, length in code
// points, subscription and iteration by code point, and code-point indexing.
//
// Single characters produced by indexing and iteration are interned strings, so they allocate nothing
// after their first use.
#include <string.h>

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objslice.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/unicode.h"

namespace {

// Bytes of the character that starts at p (never past top).
size_t char_len_at(const uint8_t *p, const uint8_t *top) {
    const uint8_t *q = p + 1;
    while (q < top && utf8_is_continuation(*q)) {
        q++;
    }
    return (size_t)(q - p);
}

// Texts recently indexed far into, with the length of the run of ASCII their data starts with: there every byte is
// one character, so an index inside the run is a byte offset, and indexing again and again into a long text does
// not scan its start each time. The run is measured lazily and at least doubles at each extension, so no index
// scans more than about twice what its plain scan would. An entry holds while no sweep has run since it was made
// (gc_sweep_generation): the bytes of a str never change and are freed only by the collector, so until a sweep no
// other text can have its data at the same place. Only data on the heap is kept (built-in texts are short, and no
// other memory is known to stay unchanged).
struct AsciiRun {
    const uint8_t *data;
    size_t len;
    uint64_t generation;
    size_t ascii;  // bytes from `data` known to be ASCII
    bool ended;    // `ascii` is the whole run: the byte after it is not ASCII, or the text ends there
};
constexpr size_t ASCII_RUN_ENTRIES = 2;
constexpr size_t ASCII_RUN_MIN_INDEX = 64;  // nearer indices are cheaper to scan
AsciiRun ascii_runs[ASCII_RUN_ENTRIES];
size_t ascii_run_next = 0;

// Number of leading ASCII bytes among the first `n` bytes of the text data[0, len) (n <= len).
size_t leading_ascii(const uint8_t *data, size_t len, size_t n) {
    if (n < ASCII_RUN_MIN_INDEX || !gc_ptr_on_heap(data)) {
        return utf8_ascii_prefix(data, n);
    }
    uint64_t generation = gc_sweep_generation();
    AsciiRun *run = nullptr;
    for (AsciiRun &r : ascii_runs) {
        if (r.data == data && r.len == len && r.generation == generation) {
            run = &r;
        }
    }
    if (run == nullptr) {
        run = &ascii_runs[ascii_run_next++ % ASCII_RUN_ENTRIES];
        *run = {data, len, generation, 0, len == 0};
    }
    if (!run->ended && run->ascii < n) {
        size_t upto = n > 2 * run->ascii ? n : 2 * run->ascii;
        upto = upto < len ? upto : len;
        size_t more = utf8_ascii_prefix(data + run->ascii, upto - run->ascii);
        run->ended = more < upto - run->ascii || upto == len;
        run->ascii += more;
    }
    return run->ascii < n ? run->ascii : n;
}

// The one-character str of the character of `n` bytes at p.
inline hv_obj_t one_char(const uint8_t *p, size_t n) {
    return n == 1 ? hv_obj_new_qstr(qstr_from_ascii_char(*p)) : hv_obj_new_str_via_qstr((const char *)p, n);
}

}  // namespace

size_t str_char_index_of(const uint8_t *data, size_t len, const uint8_t *p) {
    size_t bytes = (size_t)(p - data);
    size_t ascii = leading_ascii(data, len, bytes);
    return ascii + utf8_charlen(data + ascii, bytes - ascii);
}

namespace {

typedef struct hv_obj_str_it_t {
    hv_obj_base_t base;
    hv_iternext_fun_t iternext;
    hv_obj_t str;
    size_t cur;  // byte position
} hv_obj_str_it_t;
static_assert(sizeof(hv_obj_str_it_t) <= sizeof(hv_obj_iter_buf_t), "the iterator lives in the caller's buffer");

hv_obj_t str_it_iternext(hv_obj_t self_in) {
    hv_obj_str_it_t *self = (hv_obj_str_it_t *)self_in;
    size_t len;
    const uint8_t *data = (const uint8_t *)hv_obj_str_get_data(self->str, &len);
    if (self->cur >= len) {
        return HV_OBJ_STOP_ITERATION;
    }
    const uint8_t *p = data + self->cur;
    size_t n = char_len_at(p, data + len);
    self->cur += n;
    return one_char(p, n);
}

}  // namespace

hv_obj_t hv_obj_str_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    (void)type;
    if (n_kw != 0) {
        hv_arg_error_unimpl_kw();
    }
    hv_arg_check_num(n_args, 0, 0, 3, false);
    if (n_args == 0) {
        return hv_obj_new_qstr(HV_QSTR_);
    }
    if (n_args == 1) {
        if (hv_obj_is_str(args[0])) {
            return args[0];
        }
        vstr_t vstr;
        hv_print_t print;
        vstr_init_print(&vstr, 16, &print);
        hv_obj_print_helper(&print, args[0], PRINT_STR);
        return hv_obj_new_str_from_utf8_vstr(&vstr);
    }
    // Decoding: the encoding and errors arguments are accepted as they are.
    if (hv_obj_is_type(args[0], &hv_type_bytes)) {
        const hv_obj_str_t *b = (const hv_obj_str_t *)args[0];
        if (!utf8_check(b->data, b->len)) {
            hv_raise_type(&hv_type_UnicodeError);
        }
        if (b->len <= 255) {
            qstr q = qstr_find_strn((const char *)b->data, b->len);
            if (q != HV_QSTRnull) {
                return hv_obj_new_qstr(q);
            }
        }
        // Share the bytes and the hash.
        hv_obj_str_t *o = hv_obj_malloc(hv_obj_str_t, &hv_type_str);
        o->data = b->data;
        o->len = b->len;
        o->hash = hv_obj_str_get_hash(args[0]);
        return HV_OBJ_FROM_PTR(o);
    }
    hv_buffer_info_t bi;
    hv_get_buffer_raise(args[0], &bi, HV_BUFFER_READ);
    return hv_obj_new_str((const char *)bi.buf, bi.len);
}

void uni_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    size_t len;
    const uint8_t *data = (const uint8_t *)hv_obj_str_get_data(self_in, &len);
    if (kind == PRINT_STR || kind == PRINT_RAW) {
        hv_print_strn(print, (const char *)data, len, 0, 0, 0);
        return;
    }
    if (kind == PRINT_JSON) {
        hv_str_print_json(print, data, len);
        return;
    }
    bool has_single = memchr(data, '\'', len) != nullptr;
    bool has_double = memchr(data, '"', len) != nullptr;
    unichar quote = (has_single && !has_double) ? '"' : '\'';
    hv_printf(print, "%c", (int)quote);
    const uint8_t *top = data + len;
    const uint8_t *run = data;  // start of the text not yet written that needs no escape
    for (const uint8_t *p = data; p < top;) {
        size_t n = char_len_at(p, top);
        unichar c = utf8_get_char(p);
        bool plain = (c >= 0x20 && c < 0x7F && c != quote && c != '\\')
                     || (c > 0xA0 && c != 0xAD && !(c >= 0x2000 && c <= 0x200F) && c != 0x2028 && c != 0x2029
                         && c != 0xFFFF && c != 0x1FFFF);
        if (!plain) {
            if (p > run) {
                hv_print_strn(print, (const char *)run, (size_t)(p - run), 0, 0, 0);
            }
            if (c == quote || c == '\\') {
                hv_printf(print, "\\%c", (int)c);
            } else if (!hv_str_print_control_escape(print, c)) {
                hv_printf(print, c <= 0xFF ? "\\x%02x" : c <= 0xFFFF ? "\\u%04x" : "\\U%08x", (int)c);
            }
            run = p + n;
        }
        p += n;
    }
    if (top > run) {
        hv_print_strn(print, (const char *)run, (size_t)(top - run), 0, 0, 0);
    }
    hv_printf(print, "%c", (int)quote);
}

hv_obj_t uni_unary_op(hv_unary_op_t op, hv_obj_t self_in) {
    size_t len;
    const uint8_t *data = (const uint8_t *)hv_obj_str_get_data(self_in, &len);
    switch (op) {
        case HV_UNARY_OP_BOOL:
            return hv_obj_new_bool(len != 0);
        case HV_UNARY_OP_LEN:
            return hv_obj_new_small_int((hv_int_t)utf8_charlen(data, len));
        default:
            return HV_OBJ_NULL;
    }
}

const uint8_t *str_index_to_ptr(
    const hv_obj_type_t *type, const uint8_t *self_data, size_t self_len, hv_obj_t index, bool is_slice) {
    if (type != &hv_type_str) {
        return self_data + hv_get_index(type, self_len, index, is_slice);
    }
    hv_int_t i;
    if (hv_obj_is_small_int(index)) {
        i = hv_obj_small_int_value(index);
    } else if (!hv_obj_get_int_maybe(index, &i)) {
        hv_raise_msg_varg(
            &hv_type_TypeError, HV_ERROR_TEXT("string indices must be integers, not %s"), hv_obj_get_type_str(index));
    }
    const uint8_t *top = self_data + self_len;
    const uint8_t *s;
    if (i < 0) {
        // Walk backwards from the end, one character per step.
        s = top;
        for (; i < 0; i++) {
            if (s <= self_data) {
                if (is_slice) {
                    return self_data;
                }
                hv_raise_IndexError(HV_ERROR_TEXT("string index out of range"));
            }
            s--;
            while (s > self_data && utf8_is_continuation(*s)) {
                s--;
            }
        }
        return s;
    }
    // A run of ASCII text is skipped at once: there every byte is one character.
    size_t ascii = leading_ascii(self_data, self_len, (size_t)i < self_len ? (size_t)i : self_len);
    s = self_data + ascii;
    i -= (hv_int_t)ascii;
    for (; i > 0; i--) {
        if (s >= top) {
            break;
        }
        s += char_len_at(s, top);
    }
    if (s >= top && (i > 0 || !is_slice)) {
        if (is_slice) {
            return top;
        }
        hv_raise_IndexError(HV_ERROR_TEXT("string index out of range"));
    }
    return s;
}

hv_obj_t str_subscr(hv_obj_t self_in, hv_obj_t index, hv_obj_t value) {
    if (value != HV_OBJ_SENTINEL) {
        return HV_OBJ_NULL;  // immutable
    }
    size_t len;
    const uint8_t *data = (const uint8_t *)hv_obj_str_get_data(self_in, &len);
    const uint8_t *top = data + len;
    if (hv_obj_is_type(index, &hv_type_slice)) {
        const hv_obj_slice_t *slice = (const hv_obj_slice_t *)index;
        if (slice->step != hv_const_none && slice->step != hv_obj_new_small_int(1)) {
            hv_raise_NotImplementedError(HV_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
        }
        const uint8_t *start = data, *stop = top;
        if (slice->start != hv_const_none) {
            start = str_index_to_ptr(&hv_type_str, data, len, slice->start, true);
        }
        if (slice->stop != hv_const_none) {
            stop = str_index_to_ptr(&hv_type_str, data, len, slice->stop, true);
        }
        if (stop <= start) {
            return hv_obj_new_qstr(HV_QSTR_);
        }
        if (start == data && stop == top) {
            return self_in;
        }
        vstr_t vstr;
        vstr_init_len(&vstr, (size_t)(stop - start));
        memcpy(vstr.buf, start, (size_t)(stop - start));
        return hv_obj_new_str_from_utf8_vstr(&vstr);
    }
    const uint8_t *p = str_index_to_ptr(&hv_type_str, data, len, index, false);
    return one_char(p, char_len_at(p, top));
}

hv_obj_t str_getiter(hv_obj_t self_in, hv_obj_iter_buf_t *iter_buf) {
    hv_obj_str_it_t *o = (hv_obj_str_it_t *)iter_buf;
    o->base.type = &hv_type_polymorph_iter;
    o->iternext = str_it_iternext;
    o->str = self_in;
    o->cur = 0;
    return HV_OBJ_FROM_PTR(o);
}
