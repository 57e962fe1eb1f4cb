// The json module: values to JSON text through the printers' PRINT_JSON kind, and JSON text back through a
// reader that keeps the open containers on a list instead of the machine stack, so nesting costs heap, not
// C stack.
#include <string.h>

#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objarray.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "py/sequence.h"
#include "py/stream.h"
#include "py/unicode.h"

namespace {

// ---- Writing ----

// Fills the print record's separators from the `separators` argument: None gives ", " and ": ".
void take_separators(hv_print_ext_t *print, hv_obj_t separators) {
    if (separators == hv_const_none) {
        print->item_separator = ", ";
        print->key_separator = ": ";
        return;
    }
    hv_obj_t *items;
    hv_obj_get_array_fixed_n(separators, 2, &items);
    print->item_separator = hv_obj_str_get_str(items[0]);
    print->key_separator = hv_obj_str_get_str(items[1]);
}

hv_obj_t json_dumps(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_obj, ARG_separators };
    static const hv_arg_t allowed_args[] = {
        {HV_QSTR_obj, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_separators, HV_ARG_KW_ONLY | HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed_args)];
    hv_arg_parse_all(n_args, pos_args, kw_args, HV_ARRAY_SIZE(allowed_args), allowed_args, args);
    hv_print_ext_t print;
    take_separators(&print, args[ARG_separators].u_obj);
    vstr_t vstr;
    vstr_init_print(&vstr, 8, &print.base);
    hv_obj_print_helper(&print.base, args[ARG_obj].u_obj, PRINT_JSON);
    return hv_obj_new_str_from_utf8_vstr(&vstr);
}
HV_DEFINE_CONST_FUN_OBJ_KW(json_dumps_obj, 0, json_dumps);

hv_obj_t json_dump(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_obj, ARG_stream, ARG_separators };
    static const hv_arg_t allowed_args[] = {
        {HV_QSTR_obj, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_stream, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_separators, HV_ARG_KW_ONLY | HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed_args)];
    hv_arg_parse_all(n_args, pos_args, kw_args, HV_ARRAY_SIZE(allowed_args), allowed_args, args);
    hv_obj_t stream = args[ARG_stream].u_obj;
    hv_get_stream_raise(stream, HV_STREAM_OP_WRITE);
    hv_print_ext_t print;
    take_separators(&print, args[ARG_separators].u_obj);
    print.base.data = HV_OBJ_TO_PTR(stream);
    print.base.print_strn = hv_stream_write_adaptor;
    hv_obj_print_helper(&print.base, args[ARG_obj].u_obj, PRINT_JSON);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(json_dump_obj, 0, json_dump);

// ---- Reading ----

constexpr size_t READINTO_BUFFER_BYTES = 64;

// Where the reader's bytes come from: a buffer read in place (loads), a stream's read operation, or a
// Python `readinto` method filling a bytearray. `cur` is the byte being handled, 0 once the input has
// ended (`ended` tells an end from a zero byte in the text).
typedef struct json_stream_t {
    hv_obj_t stream_obj;
    hv_uint_t (*read)(hv_obj_t obj, void *buf, hv_uint_t size, int *errcode);  // null: not a stream
    int errcode;
    hv_obj_t python_readinto[3];  // the method, its object and the buffer: a prepared call
    hv_obj_array_t *bytearray_obj;
    const uint8_t *text;  // loads: the caller's buffer
    size_t start;         // consumed bytes of `text` or of the bytearray
    size_t end;           // filled bytes of the same
    uint8_t cur;
    bool ended;
} json_stream_t;

[[noreturn]] void syntax_error() { hv_raise_ValueError(HV_ERROR_TEXT("syntax error in JSON")); }

// Refills the bytearray through `readinto`; answers false at the end of the input.
bool refill_from_readinto(json_stream_t *s) {
    hv_obj_t ret = hv_call_method_n_kw(1, 0, s->python_readinto);
    if (ret == hv_const_none) {
        hv_raise_OSError(HV_EAGAIN);
    }
    hv_int_t n = hv_obj_get_int(ret);
    // The method may have resized the buffer, so only what it holds now counts.
    if (n < 0 || (size_t)n > s->bytearray_obj->len) {
        hv_raise_OSError(HV_EIO);
    }
    s->start = 0;
    s->end = (size_t)n;
    return n > 0;
}

// Reads the next byte into `cur` (0 at the end).
void next_byte(json_stream_t *s) {
    if (s->ended) {
        s->cur = 0;
        return;
    }
    if (s->text != nullptr || s->python_readinto[0] != HV_OBJ_NULL) {
        if (s->start == s->end && (s->text != nullptr || !refill_from_readinto(s))) {
            s->ended = true;
            s->cur = 0;
            return;
        }
        const uint8_t *data = s->text != nullptr ? s->text : (const uint8_t *)s->bytearray_obj->items;
        s->cur = data[s->start++];
        return;
    }
    uint8_t byte;
    hv_uint_t n = s->read(s->stream_obj, &byte, 1, &s->errcode);
    if (n == HV_STREAM_ERROR) {
        hv_raise_OSError(s->errcode);
    }
    if (n == 0) {
        s->ended = true;
        s->cur = 0;
        return;
    }
    s->cur = byte;
}

bool at_end(const json_stream_t *s) { return s->cur == 0 && s->ended; }

bool is_number_byte(uint8_t c) {
    return unichar_isdigit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// Reads a number whose first byte is `cur`; leaves `cur` at the byte after it.
hv_obj_t read_number(json_stream_t *s, vstr_t *vstr) {
    vstr_reset(vstr);
    bool is_float = false;
    while (!at_end(s) && is_number_byte(s->cur)) {
        is_float |= s->cur == '.' || s->cur == 'e' || s->cur == 'E';
        vstr_add_byte(vstr, s->cur);
        next_byte(s);
    }
    if (is_float) {
        return hv_parse_num_decimal(vstr->buf, vstr->len, false, false, nullptr);
    }
    return hv_parse_num_integer(vstr->buf, vstr->len, 10, nullptr);
}

// Reads a string whose opening quote is `cur`; leaves `cur` at the closing quote.
hv_obj_t read_string(json_stream_t *s, vstr_t *vstr) {
    vstr_reset(vstr);
    for (;;) {
        next_byte(s);
        if (at_end(s)) {
            syntax_error();
        }
        uint8_t c = s->cur;
        if (c == '"') {
            break;
        }
        if (c != '\\') {
            vstr_add_byte(vstr, c);
            if (s->text != nullptr) {
                // In a buffer, the plain bytes up to the next quote or backslash go in at once.
                size_t run = s->start;
                while (run < s->end && s->text[run] != '"' && s->text[run] != '\\') {
                    run++;
                }
                vstr_add_strn(vstr, (const char *)s->text + s->start, run - s->start);
                s->start = run;
            }
            continue;
        }
        next_byte(s);
        if (at_end(s)) {
            syntax_error();
        }
        switch (s->cur) {
            case 'b':
                vstr_add_byte(vstr, '\b');
                break;
            case 'f':
                vstr_add_byte(vstr, '\f');
                break;
            case 'n':
                vstr_add_byte(vstr, '\n');
                break;
            case 'r':
                vstr_add_byte(vstr, '\r');
                break;
            case 't':
                vstr_add_byte(vstr, '\t');
                break;
            case 'u': {
                // Four digits taken as they come; the mask keeps a non-digit from carrying past its place.
                unichar code = 0;
                for (int i = 0; i < 4; i++) {
                    next_byte(s);
                    if (at_end(s)) {
                        syntax_error();
                    }
                    code = code << 4 | (unichar_xdigit_value(s->cur) & 0xF);
                }
                vstr_add_char(vstr, code);
                break;
            }
            default:
                vstr_add_byte(vstr, s->cur);
                break;
        }
    }
    // Raw bytes of a bytes input need not be UTF-8; a str must be.
    if (!utf8_check((const uint8_t *)vstr->buf, vstr->len)) {
        syntax_error();
    }
    return hv_obj_new_str(vstr->buf, vstr->len);
}

// Checks that the bytes after `cur` spell `rest`.
void expect_word(json_stream_t *s, const char *rest) {
    for (; *rest != '\0'; rest++) {
        next_byte(s);
        if (s->cur != (uint8_t)*rest) {
            syntax_error();
        }
    }
}

// Reads one JSON value; `cur` is then the byte after it.
hv_obj_t json_read(json_stream_t *s) {
    vstr_t vstr;
    vstr_init(&vstr, 8);
    hv_obj_t stack = hv_obj_new_list(0, nullptr);  // the enclosing containers, outermost first
    hv_obj_t stack_top = HV_OBJ_NULL;
    hv_obj_t stack_key = HV_OBJ_NULL;
    next_byte(s);
    for (;;) {
        if (at_end(s)) {
            syntax_error();
        }
        hv_obj_t value = HV_OBJ_NULL;
        bool is_container = false;
        bool advance = true;
        switch (s->cur) {
            case '\t':
            case '\n':
            case '\r':
            case ' ':
            case ',':
            case ':':
                break;
            case '"':
                value = read_string(s, &vstr);
                break;
            case 't':
                expect_word(s, "rue");
                value = hv_const_true;
                break;
            case 'f':
                expect_word(s, "alse");
                value = hv_const_false;
                break;
            case 'n':
                expect_word(s, "ull");
                value = hv_const_none;
                break;
            case '[':
                value = hv_obj_new_list(0, nullptr);
                is_container = true;
                break;
            case '{':
                value = hv_obj_new_dict(0);
                is_container = true;
                break;
            case ']':
            case '}': {
                if (stack_top == HV_OBJ_NULL) {
                    syntax_error();
                }
                stack_key = HV_OBJ_NULL;
                size_t depth;
                hv_obj_t *enclosing;
                hv_obj_list_get(stack, &depth, &enclosing);
                if (depth == 0) {
                    next_byte(s);
                    vstr_clear(&vstr);
                    return stack_top;
                }
                stack_top = hv_obj_list_pop(stack, depth - 1);
                break;
            }
            default:
                if (s->cur == '-' || unichar_isdigit(s->cur)) {
                    value = read_number(s, &vstr);
                    advance = false;
                    break;
                }
                syntax_error();
        }
        if (advance) {
            next_byte(s);
        }
        if (value == HV_OBJ_NULL) {
            continue;
        }
        if (stack_top == HV_OBJ_NULL) {
            if (!is_container) {
                vstr_clear(&vstr);
                return value;
            }
            stack_top = value;
            continue;
        }
        if (hv_obj_is_type(stack_top, &hv_type_list)) {
            hv_obj_list_append(stack_top, value);
        } else if (stack_key == HV_OBJ_NULL) {
            if (is_container) {
                syntax_error();
            }
            stack_key = value;
        } else {
            hv_obj_dict_store(stack_top, stack_key, value);
            stack_key = HV_OBJ_NULL;
        }
        if (is_container) {
            hv_obj_list_append(stack, stack_top);
            stack_top = value;
        }
    }
}

hv_obj_t json_load(hv_obj_t stream_obj) {
    json_stream_t s = {};
    s.stream_obj = stream_obj;
    const hv_stream_p_t *p = hv_get_stream(stream_obj);
    if (p != nullptr && p->read != nullptr) {
        s.stream_obj = hv_stream_self(stream_obj);
        s.read = p->read;
    } else {
        hv_load_method(stream_obj, HV_QSTR_readinto, s.python_readinto);
        // Allocated, not on the C stack: the method may keep the buffer it is handed.
        s.bytearray_obj = (hv_obj_array_t *)HV_OBJ_TO_PTR(hv_obj_new_bytearray_of_zeros(READINTO_BUFFER_BYTES));
        s.python_readinto[2] = HV_OBJ_FROM_PTR(s.bytearray_obj);
    }
    return json_read(&s);
}
HV_DEFINE_CONST_FUN_OBJ_1(json_load_obj, json_load);

hv_obj_t json_loads(hv_obj_t text) {
    hv_buffer_info_t bufinfo;
    hv_get_buffer_raise(text, &bufinfo, HV_BUFFER_READ);
    json_stream_t s = {};
    s.stream_obj = text;
    s.text = bufinfo.len == 0 ? (const uint8_t *)"" : (const uint8_t *)bufinfo.buf;
    s.end = bufinfo.len;
    hv_obj_t value = json_read(&s);
    while (!at_end(&s) && unichar_isspace(s.cur)) {
        next_byte(&s);
    }
    if (!at_end(&s)) {
        syntax_error();
    }
    return value;
}
HV_DEFINE_CONST_FUN_OBJ_1(json_loads_obj, json_loads);

const hv_rom_map_elem_t json_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_json)},
    {HV_ROM_QSTR(HV_QSTR_dump), HV_ROM_PTR(&json_dump_obj)},
    {HV_ROM_QSTR(HV_QSTR_dumps), HV_ROM_PTR(&json_dumps_obj)},
    {HV_ROM_QSTR(HV_QSTR_load), HV_ROM_PTR(&json_load_obj)},
    {HV_ROM_QSTR(HV_QSTR_loads), HV_ROM_PTR(&json_loads_obj)},
};
HV_DEFINE_CONST_DICT(json_module_globals, json_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_json, json_module_globals);
HV_REGISTER_EXTENSIBLE_MODULE(json, hv_module_json);
