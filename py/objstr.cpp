// Strings and bytes: the operations calls, printing, names and unpacking need. A str is either an interned
// string (the object word) or a str object; text is UTF-8 and lengths and indices count characters.
#include "py/objstr.h"

#include <string.h>

#include "py/builtin.h"
#include "py/objlist.h"
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/runtime.h"

namespace {

inline bool is_continuation(uint8_t c) {
    return (c & 0xC0) == 0x80;
}

size_t utf8_charlen(const uint8_t *s, size_t len) {
    size_t n = 0;
    for (size_t i = 0; i < len; i++) {
        n += !is_continuation(s[i]);
    }
    return n;
}

// Byte offset of character `index` (0 <= index <= characters).
size_t utf8_offset(const uint8_t *s, size_t len, size_t index) {
    size_t i = 0;
    while (index > 0 && i < len) {
        i++;
        while (i < len && is_continuation(s[i])) {
            i++;
        }
        index--;
    }
    return i;
}

bool is_str_type(const hv_obj_type_t *t) {
    return t == &hv_type_str;
}

void str_print_quoted(const hv_print_t *print, const uint8_t *str_data, size_t str_len, bool is_bytes) {
    bool has_single = memchr(str_data, '\'', str_len) != nullptr;
    bool has_double = memchr(str_data, '"', str_len) != nullptr;
    char quote = (has_single && !has_double) ? '"' : '\'';
    hv_printf(print, "%c", quote);
    for (size_t i = 0; i < str_len; i++) {
        uint8_t c = str_data[i];
        if (c == (uint8_t)quote || c == '\\') {
            hv_printf(print, "\\%c", c);
        } else if (c == '\n') {
            hv_print_str(print, "\\n");
        } else if (c == '\r') {
            hv_print_str(print, "\\r");
        } else if (c == '\t') {
            hv_print_str(print, "\\t");
        } else if (c < 0x20 || c == 0x7f || (is_bytes && c >= 0x80)) {
            hv_printf(print, "\\x%02x", c);
        } else {
            hv_print_strn(print, (const char *)&str_data[i], 1, 0, 0, 0);
        }
    }
    hv_printf(print, "%c", quote);
}

void str_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    size_t len;
    const char *data = hv_obj_str_get_data(self_in, &len);
    bool is_bytes = hv_obj_is_type(self_in, &hv_type_bytes);
    if (kind == PRINT_STR && !is_bytes) {
        hv_print_strn(print, data, len, 0, 0, 0);
        return;
    }
    if (is_bytes) {
        hv_print_str(print, "b");
    }
    str_print_quoted(print, (const uint8_t *)data, len, is_bytes);
}

hv_obj_t str_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    (void)type;
    hv_arg_check_num(n_args, n_kw, 0, 3, false);
    if (n_args == 0) {
        return hv_obj_new_qstr(HV_QSTR_);
    }
    if (hv_obj_is_str(args[0])) {
        return args[0];
    }
    vstr_t vstr;
    hv_print_t print;
    vstr_init_print(&vstr, 16, &print);
    hv_obj_print_helper(&print, args[0], PRINT_STR);
    return hv_obj_new_str_from_vstr(&vstr);
}

hv_obj_t bytes_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    (void)type;
    hv_arg_check_num(n_args, n_kw, 0, 3, false);
    if (n_args == 0) {
        return hv_obj_new_bytes(nullptr, 0);
    }
    if (hv_obj_is_str(args[0])) {
        size_t len;
        const char *d = hv_obj_str_get_data(args[0], &len);
        return hv_obj_new_bytes((const uint8_t *)d, len);
    }
    if (hv_obj_is_small_int(args[0])) {
        hv_int_t n = hv_obj_small_int_value(args[0]);
        if (n < 0) {
            hv_raise_ValueError(HV_ERROR_TEXT("negative count"));
        }
        vstr_t vstr;
        vstr_init_len(&vstr, (size_t)n);
        memset(vstr.buf, 0, (size_t)n);
        return hv_obj_new_bytes_from_vstr(&vstr);
    }
    vstr_t vstr;
    vstr_init(&vstr, 16);
    hv_obj_t iterable = hv_getiter(args[0], nullptr);
    hv_obj_t item;
    while ((item = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
        hv_int_t v = hv_obj_get_int(item);
        if (v < 0 || v > 255) {
            hv_raise_ValueError(HV_ERROR_TEXT("bytes value out of range"));
        }
        vstr_add_byte(&vstr, (uint8_t)v);
    }
    return hv_obj_new_bytes_from_vstr(&vstr);
}

hv_obj_t str_unary_op(hv_unary_op_t op, hv_obj_t self_in) {
    size_t len;
    const char *data = hv_obj_str_get_data(self_in, &len);
    switch (op) {
        case HV_UNARY_OP_BOOL:
            return hv_obj_new_bool(len != 0);
        case HV_UNARY_OP_LEN:
            if (hv_obj_is_type(self_in, &hv_type_bytes)) {
                return hv_obj_new_small_int((hv_int_t)len);
            }
            return hv_obj_new_small_int((hv_int_t)utf8_charlen((const uint8_t *)data, len));
        case HV_UNARY_OP_HASH:
            return hv_obj_new_small_int((hv_int_t)hv_obj_str_get_hash(self_in));
        default:
            return HV_OBJ_NULL;
    }
}

hv_obj_t new_same_kind(hv_obj_t like, const char *data, size_t len) {
    if (hv_obj_is_type(like, &hv_type_bytes)) {
        return hv_obj_new_bytes((const uint8_t *)data, len);
    }
    return hv_obj_new_str(data, len);
}

hv_obj_t str_binary_op(hv_binary_op_t op, hv_obj_t lhs_in, hv_obj_t rhs_in) {
    size_t llen;
    const char *ldata = hv_obj_str_get_data(lhs_in, &llen);
    const hv_obj_type_t *ltype = hv_obj_get_type(lhs_in);
    if (op == HV_BINARY_OP_MULTIPLY || op == HV_BINARY_OP_INPLACE_MULTIPLY || op == HV_BINARY_OP_REVERSE_MULTIPLY) {
        hv_int_t n;
        if (!hv_obj_get_int_maybe(rhs_in, &n)) {
            return HV_OBJ_NULL;
        }
        if (n <= 0) {
            return new_same_kind(lhs_in, "", 0);
        }
        vstr_t vstr;
        vstr_init(&vstr, m_array_size(llen, (size_t)n));
        for (hv_int_t i = 0; i < n; i++) {
            vstr_add_strn(&vstr, ldata, llen);
        }
        return hv_obj_is_type(lhs_in, &hv_type_bytes) ? hv_obj_new_bytes_from_vstr(&vstr)
                                                      : hv_obj_new_str_from_vstr(&vstr);
    }
    bool same_kind = hv_obj_is_str(rhs_in) ? is_str_type(ltype) : hv_obj_get_type(rhs_in) == ltype;
    if (!same_kind) {
        if (op == HV_BINARY_OP_EQUAL) {
            return hv_const_false;
        }
        return HV_OBJ_NULL;
    }
    size_t rlen;
    const char *rdata = hv_obj_str_get_data(rhs_in, &rlen);
    switch (op) {
        case HV_BINARY_OP_ADD:
        case HV_BINARY_OP_INPLACE_ADD: {
            vstr_t vstr;
            vstr_init(&vstr, llen + rlen);
            vstr_add_strn(&vstr, ldata, llen);
            vstr_add_strn(&vstr, rdata, rlen);
            return hv_obj_is_type(lhs_in, &hv_type_bytes) ? hv_obj_new_bytes_from_vstr(&vstr)
                                                          : hv_obj_new_str_from_vstr(&vstr);
        }
        case HV_BINARY_OP_CONTAINS: {
            if (rlen == 0) {
                return hv_const_true;
            }
            for (size_t i = 0; i + rlen <= llen; i++) {
                if (memcmp(ldata + i, rdata, rlen) == 0) {
                    return hv_const_true;
                }
            }
            return hv_const_false;
        }
        case HV_BINARY_OP_EQUAL:
            return hv_obj_new_bool(llen == rlen && memcmp(ldata, rdata, llen) == 0);
        case HV_BINARY_OP_LESS:
        case HV_BINARY_OP_LESS_EQUAL:
        case HV_BINARY_OP_MORE:
        case HV_BINARY_OP_MORE_EQUAL: {
            size_t n = llen < rlen ? llen : rlen;
            int c = memcmp(ldata, rdata, n);
            if (c == 0) {
                c = llen < rlen ? -1 : llen > rlen ? 1 : 0;
            }
            switch (op) {
                case HV_BINARY_OP_LESS:
                    return hv_obj_new_bool(c < 0);
                case HV_BINARY_OP_LESS_EQUAL:
                    return hv_obj_new_bool(c <= 0);
                case HV_BINARY_OP_MORE:
                    return hv_obj_new_bool(c > 0);
                default:
                    return hv_obj_new_bool(c >= 0);
            }
        }
        default:
            return HV_OBJ_NULL;
    }
}

hv_obj_t str_subscr(hv_obj_t self_in, hv_obj_t index, hv_obj_t value) {
    if (value != HV_OBJ_SENTINEL) {
        return HV_OBJ_NULL;
    }
    size_t blen;
    const uint8_t *data = (const uint8_t *)hv_obj_str_get_data(self_in, &blen);
    bool is_bytes = hv_obj_is_type(self_in, &hv_type_bytes);
    size_t len = is_bytes ? blen : utf8_charlen(data, blen);
    if (hv_obj_is_type(index, &hv_type_slice)) {
        hv_bound_slice_t s;
        hv_obj_slice_indices(index, len, &s);
        vstr_t vstr;
        vstr_init(&vstr, 16);
        for (hv_int_t i = s.start; s.step > 0 ? i < s.stop : i > s.stop; i += s.step) {
            if (is_bytes) {
                vstr_add_byte(&vstr, data[i]);
            } else {
                size_t a = utf8_offset(data, blen, (size_t)i);
                size_t b = utf8_offset(data + a, blen - a, 1);
                vstr_add_strn(&vstr, (const char *)data + a, b);
            }
        }
        return is_bytes ? hv_obj_new_bytes_from_vstr(&vstr) : hv_obj_new_str_from_vstr(&vstr);
    }
    size_t i = hv_get_index(hv_obj_get_type(self_in), len, index, false);
    if (is_bytes) {
        return hv_obj_new_small_int(data[i]);
    }
    size_t a = utf8_offset(data, blen, i);
    size_t b = utf8_offset(data + a, blen - a, 1);
    return hv_obj_new_str((const char *)data + a, b);
}

// Iteration over characters (or byte values).
struct str_it_t {
    hv_obj_base_t base;
    hv_iternext_fun_t iternext;
    hv_obj_t str;
    size_t cur;  // byte offset
};
static_assert(sizeof(str_it_t) <= sizeof(hv_obj_iter_buf_t), "fits the iterator buffer");

hv_obj_t str_it_iternext(hv_obj_t self_in) {
    str_it_t *self = (str_it_t *)self_in;
    size_t len;
    const uint8_t *data = (const uint8_t *)hv_obj_str_get_data(self->str, &len);
    if (self->cur >= len) {
        return HV_OBJ_STOP_ITERATION;
    }
    if (hv_obj_is_type(self->str, &hv_type_bytes)) {
        return hv_obj_new_small_int(data[self->cur++]);
    }
    size_t n = utf8_offset(data + self->cur, len - self->cur, 1);
    hv_obj_t o = hv_obj_new_str((const char *)data + self->cur, n);
    self->cur += n;
    return o;
}

hv_obj_t str_getiter(hv_obj_t o_in, hv_obj_iter_buf_t *iter_buf) {
    str_it_t *o = (str_it_t *)iter_buf;
    o->base.type = &hv_type_polymorph_iter;
    o->iternext = str_it_iternext;
    o->str = o_in;
    o->cur = 0;
    return HV_OBJ_FROM_PTR(o);
}

// ---- Methods ----

hv_obj_t str_join(hv_obj_t self_in, hv_obj_t arg) {
    size_t sep_len;
    const char *sep = hv_obj_str_get_data(self_in, &sep_len);
    vstr_t vstr;
    vstr_init(&vstr, 16);
    hv_obj_t iterable = hv_getiter(arg, nullptr);
    hv_obj_t item;
    bool first = true;
    while ((item = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
        if (hv_obj_get_type(item) != hv_obj_get_type(self_in) && !(hv_obj_is_str(item) && hv_obj_is_str(self_in))) {
            hv_raise_TypeError(HV_ERROR_TEXT("join expects a list of str/bytes objects consistent with self object"));
        }
        if (!first) {
            vstr_add_strn(&vstr, sep, sep_len);
        }
        first = false;
        size_t l;
        const char *d = hv_obj_str_get_data(item, &l);
        vstr_add_strn(&vstr, d, l);
    }
    return hv_obj_is_type(self_in, &hv_type_bytes) ? hv_obj_new_bytes_from_vstr(&vstr) : hv_obj_new_str_from_vstr(&vstr);
}
HV_DEFINE_CONST_FUN_OBJ_2(str_join_obj, str_join);

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

hv_obj_t str_split(size_t n_args, const hv_obj_t *args) {
    size_t len;
    const char *s = hv_obj_str_get_data(args[0], &len);
    hv_obj_t res = hv_obj_new_list(0, nullptr);
    hv_int_t maxsplit = n_args > 2 ? hv_obj_get_int(args[2]) : -1;
    if (n_args < 2 || args[1] == hv_const_none) {
        size_t i = 0;
        while (i < len) {
            while (i < len && is_space(s[i])) {
                i++;
            }
            if (i >= len) {
                break;
            }
            size_t j = i;
            if (maxsplit == 0) {
                j = len;
                while (j > i && is_space(s[j - 1])) {
                    j--;
                }
            } else {
                while (j < len && !is_space(s[j])) {
                    j++;
                }
            }
            hv_obj_list_append(res, new_same_kind(args[0], s + i, j - i));
            if (maxsplit > 0) {
                maxsplit--;
            }
            i = j;
        }
        return res;
    }
    size_t sep_len;
    const char *sep = hv_obj_str_get_data(args[1], &sep_len);
    if (sep_len == 0) {
        hv_raise_ValueError(HV_ERROR_TEXT("empty separator"));
    }
    size_t start = 0;
    for (size_t i = 0; i + sep_len <= len;) {
        if (maxsplit != 0 && memcmp(s + i, sep, sep_len) == 0) {
            hv_obj_list_append(res, new_same_kind(args[0], s + start, i - start));
            i += sep_len;
            start = i;
            if (maxsplit > 0) {
                maxsplit--;
            }
        } else {
            i++;
        }
    }
    hv_obj_list_append(res, new_same_kind(args[0], s + start, len - start));
    return res;
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_split_obj, 1, 3, str_split);

hv_obj_t str_strip(size_t n_args, const hv_obj_t *args) {
    (void)n_args;
    size_t len;
    const char *s = hv_obj_str_get_data(args[0], &len);
    size_t a = 0, b = len;
    while (a < b && is_space(s[a])) {
        a++;
    }
    while (b > a && is_space(s[b - 1])) {
        b--;
    }
    return new_same_kind(args[0], s + a, b - a);
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_strip_obj, 1, 2, str_strip);

hv_obj_t str_startswith(hv_obj_t self_in, hv_obj_t prefix) {
    size_t len, plen;
    const char *s = hv_obj_str_get_data(self_in, &len);
    const char *p = hv_obj_str_get_data(prefix, &plen);
    return hv_obj_new_bool(plen <= len && memcmp(s, p, plen) == 0);
}
HV_DEFINE_CONST_FUN_OBJ_2(str_startswith_obj, str_startswith);

hv_obj_t str_endswith(hv_obj_t self_in, hv_obj_t suffix) {
    size_t len, plen;
    const char *s = hv_obj_str_get_data(self_in, &len);
    const char *p = hv_obj_str_get_data(suffix, &plen);
    return hv_obj_new_bool(plen <= len && memcmp(s + len - plen, p, plen) == 0);
}
HV_DEFINE_CONST_FUN_OBJ_2(str_endswith_obj, str_endswith);

hv_obj_t str_case(hv_obj_t self_in, bool upper) {
    size_t len;
    const char *s = hv_obj_str_get_data(self_in, &len);
    vstr_t vstr;
    vstr_init_len(&vstr, len);
    for (size_t i = 0; i < len; i++) {
        char c = s[i];
        if (upper && c >= 'a' && c <= 'z') {
            c = (char)(c - 32);
        } else if (!upper && c >= 'A' && c <= 'Z') {
            c = (char)(c + 32);
        }
        vstr.buf[i] = c;
    }
    return hv_obj_is_type(self_in, &hv_type_bytes) ? hv_obj_new_bytes_from_vstr(&vstr) : hv_obj_new_str_from_vstr(&vstr);
}
hv_obj_t str_upper(hv_obj_t self_in) { return str_case(self_in, true); }
hv_obj_t str_lower(hv_obj_t self_in) { return str_case(self_in, false); }
HV_DEFINE_CONST_FUN_OBJ_1(str_upper_obj, str_upper);
HV_DEFINE_CONST_FUN_OBJ_1(str_lower_obj, str_lower);

hv_obj_t str_replace(size_t n_args, const hv_obj_t *args) {
    (void)n_args;
    size_t len, olen, nlen;
    const char *s = hv_obj_str_get_data(args[0], &len);
    const char *o = hv_obj_str_get_data(args[1], &olen);
    const char *n = hv_obj_str_get_data(args[2], &nlen);
    hv_int_t max = n_args > 3 ? hv_obj_get_int(args[3]) : -1;
    vstr_t vstr;
    vstr_init(&vstr, len);
    for (size_t i = 0; i < len;) {
        if (max != 0 && olen > 0 && i + olen <= len && memcmp(s + i, o, olen) == 0) {
            vstr_add_strn(&vstr, n, nlen);
            i += olen;
            if (max > 0) {
                max--;
            }
        } else {
            vstr_add_byte(&vstr, (uint8_t)s[i++]);
        }
    }
    return hv_obj_is_type(args[0], &hv_type_bytes) ? hv_obj_new_bytes_from_vstr(&vstr) : hv_obj_new_str_from_vstr(&vstr);
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_replace_obj, 3, 4, str_replace);

hv_obj_t str_find(size_t n_args, const hv_obj_t *args) {
    (void)n_args;
    size_t len, flen;
    const char *s = hv_obj_str_get_data(args[0], &len);
    const char *f = hv_obj_str_get_data(args[1], &flen);
    for (size_t i = 0; i + flen <= len; i++) {
        if (memcmp(s + i, f, flen) == 0) {
            return hv_obj_new_small_int((hv_int_t)utf8_charlen((const uint8_t *)s, i));
        }
    }
    return hv_obj_new_small_int(-1);
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_find_obj, 2, 4, str_find);

hv_obj_t str_count(hv_obj_t self_in, hv_obj_t sub) {
    size_t len, slen;
    const char *s = hv_obj_str_get_data(self_in, &len);
    const char *f = hv_obj_str_get_data(sub, &slen);
    if (slen == 0) {
        return hv_obj_new_small_int((hv_int_t)utf8_charlen((const uint8_t *)s, len) + 1);
    }
    hv_int_t n = 0;
    for (size_t i = 0; i + slen <= len;) {
        if (memcmp(s + i, f, slen) == 0) {
            n++;
            i += slen;
        } else {
            i++;
        }
    }
    return hv_obj_new_small_int(n);
}
HV_DEFINE_CONST_FUN_OBJ_2(str_count_obj, str_count);

// A simple str.format: "{}" and "{n}" fields with the str form of the arguments; "{{" and "}}" escape.
hv_obj_t str_format(size_t n_args, const hv_obj_t *args, hv_map_t *kwargs) {
    size_t len;
    const char *s = hv_obj_str_get_data(args[0], &len);
    vstr_t vstr;
    hv_print_t print;
    vstr_init_print(&vstr, len + 16, &print);
    size_t auto_index = 0;
    for (size_t i = 0; i < len; i++) {
        char c = s[i];
        if (c == '{' && i + 1 < len && s[i + 1] == '{') {
            vstr_add_byte(&vstr, '{');
            i++;
        } else if (c == '}' && i + 1 < len && s[i + 1] == '}') {
            vstr_add_byte(&vstr, '}');
            i++;
        } else if (c == '{') {
            size_t j = i + 1;
            while (j < len && s[j] != '}' && s[j] != ':' && s[j] != '!') {
                j++;
            }
            size_t name_len = j - i - 1;
            bool repr = false;
            size_t k = j;
            while (k < len && s[k] != '}') {
                if (s[k] == '!' && k + 1 < len && s[k + 1] == 'r') {
                    repr = true;
                }
                k++;
            }
            hv_obj_t arg;
            if (name_len == 0) {
                if (auto_index + 1 >= n_args) {
                    hv_raise_msg(&hv_type_IndexError, HV_ERROR_TEXT("tuple index out of range"));
                }
                arg = args[1 + auto_index++];
            } else if (s[i + 1] >= '0' && s[i + 1] <= '9') {
                size_t idx = 0;
                for (size_t t = i + 1; t < j; t++) {
                    idx = idx * 10 + (size_t)(s[t] - '0');
                }
                if (idx + 1 >= n_args) {
                    hv_raise_msg(&hv_type_IndexError, HV_ERROR_TEXT("tuple index out of range"));
                }
                arg = args[1 + idx];
            } else {
                hv_map_elem_t *e = hv_map_lookup(kwargs, hv_obj_new_qstr(qstr_from_strn(s + i + 1, name_len)),
                    HV_MAP_LOOKUP);
                if (e == nullptr) {
                    hv_raise_type_arg(&hv_type_KeyError, hv_obj_new_str(s + i + 1, name_len));
                }
                arg = e->value;
            }
            hv_obj_print_helper(&print, arg, repr ? PRINT_REPR : PRINT_STR);
            i = k;
        } else {
            vstr_add_byte(&vstr, (uint8_t)c);
        }
    }
    return hv_obj_new_str_from_vstr(&vstr);
}
HV_DEFINE_CONST_FUN_OBJ_KW(str_format_obj, 1, str_format);

const hv_rom_map_elem_t str_locals_dict_table[] = {
    {HV_ROM_QSTR(HV_QSTR_count), HV_ROM_PTR(&str_count_obj)},
    {HV_ROM_QSTR(HV_QSTR_endswith), HV_ROM_PTR(&str_endswith_obj)},
    {HV_ROM_QSTR(HV_QSTR_find), HV_ROM_PTR(&str_find_obj)},
    {HV_ROM_QSTR(HV_QSTR_format), HV_ROM_PTR(&str_format_obj)},
    {HV_ROM_QSTR(HV_QSTR_join), HV_ROM_PTR(&str_join_obj)},
    {HV_ROM_QSTR(HV_QSTR_lower), HV_ROM_PTR(&str_lower_obj)},
    {HV_ROM_QSTR(HV_QSTR_replace), HV_ROM_PTR(&str_replace_obj)},
    {HV_ROM_QSTR(HV_QSTR_split), HV_ROM_PTR(&str_split_obj)},
    {HV_ROM_QSTR(HV_QSTR_startswith), HV_ROM_PTR(&str_startswith_obj)},
    {HV_ROM_QSTR(HV_QSTR_strip), HV_ROM_PTR(&str_strip_obj)},
    {HV_ROM_QSTR(HV_QSTR_upper), HV_ROM_PTR(&str_upper_obj)},
};
HV_DEFINE_CONST_DICT(str_locals_dict, str_locals_dict_table);

hv_obj_t new_str_object(const hv_obj_type_t *type, const uint8_t *data, size_t len) {
    hv_obj_str_t *o = hv_obj_malloc(hv_obj_str_t, type);
    uint8_t *p = (uint8_t *)m_malloc_without_collect(len + 1);
    if (len > 0) {
        memcpy(p, data, len);
    }
    p[len] = 0;
    o->len = len;
    o->data = p;
    o->hash = qstr_compute_hash(p, len);
    return HV_OBJ_FROM_PTR(o);
}

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(hv_type_str, HV_QSTR_str, TYPEFLAG_JSON, make_new, str_make_new, print, str_print,
    unary_op, str_unary_op, binary_op, str_binary_op, subscr, str_subscr, iter, str_getiter, locals_dict,
    &str_locals_dict);
HV_DEFINE_CONST_OBJ_TYPE(hv_type_bytes, HV_QSTR_bytes, 0, make_new, bytes_make_new, print, str_print, unary_op,
    str_unary_op, binary_op, str_binary_op, subscr, str_subscr, iter, str_getiter, locals_dict, &str_locals_dict);

hv_obj_t hv_obj_new_str(const char *data, size_t len) {
    if (len <= 10) {
        qstr q = qstr_find_strn(data, len);
        if (q != HV_QSTRnull) {
            return hv_obj_new_qstr(q);
        }
    }
    return new_str_object(&hv_type_str, (const uint8_t *)data, len);
}

hv_obj_t hv_obj_new_str_copy(const hv_obj_type_t *type, const uint8_t *data, size_t len) {
    return new_str_object(type, data, len);
}

hv_obj_t hv_obj_new_bytes(const uint8_t *data, size_t len) {
    return new_str_object(&hv_type_bytes, data, len);
}

namespace {
hv_obj_t from_vstr(const hv_obj_type_t *type, vstr_t *vstr) {
    if (type == &hv_type_str && vstr->len <= 10) {
        qstr q = qstr_find_strn(vstr->buf, vstr->len);
        if (q != HV_QSTRnull) {
            vstr_clear(vstr);
            return hv_obj_new_qstr(q);
        }
    }
    hv_obj_str_t *o = hv_obj_malloc(hv_obj_str_t, type);
    size_t len = vstr->len;
    char *buf = vstr->buf;
    if (vstr->fixed_buf || buf == nullptr) {
        buf = (char *)m_malloc_without_collect(len + 1);
        if (len > 0) {
            memcpy(buf, vstr->buf, len);
        }
    } else if (vstr->alloc != len + 1) {
        char *nb = (char *)m_realloc(buf, len + 1);
        buf = nb;
    }
    buf[len] = 0;
    o->data = (const uint8_t *)buf;
    o->len = len;
    o->hash = qstr_compute_hash(o->data, len);
    vstr->buf = nullptr;
    vstr->alloc = 0;
    vstr->len = 0;
    return HV_OBJ_FROM_PTR(o);
}
}  // namespace

hv_obj_t hv_obj_new_str_from_vstr(vstr_t *vstr) {
    return from_vstr(&hv_type_str, vstr);
}

hv_obj_t hv_obj_new_bytes_from_vstr(vstr_t *vstr) {
    return from_vstr(&hv_type_bytes, vstr);
}

const char *hv_obj_str_get_data(hv_obj_t self_in, size_t *len) {
    if (hv_obj_is_qstr(self_in)) {
        return (const char *)qstr_data(hv_obj_qstr_value(self_in), len);
    }
    const hv_obj_type_t *t = hv_obj_get_type(self_in);
    if (t == &hv_type_str || t == &hv_type_bytes) {
        hv_obj_str_t *s = (hv_obj_str_t *)self_in;
        *len = s->len;
        return (const char *)s->data;
    }
    hv_raise_msg_varg(&hv_type_TypeError, HV_ERROR_TEXT("can't convert '%q' object to %q implicitly"),
        (qstr)t->name, HV_QSTR_str);
}

const char *hv_obj_str_get_str(hv_obj_t self_in) {
    size_t len;
    return hv_obj_str_get_data(self_in, &len);
}

qstr hv_obj_str_get_qstr(hv_obj_t self_in) {
    if (hv_obj_is_qstr(self_in)) {
        return hv_obj_qstr_value(self_in);
    }
    size_t len;
    const char *d = hv_obj_str_get_data(self_in, &len);
    return qstr_from_strn(d, len);
}

bool hv_obj_str_equal(hv_obj_t s1, hv_obj_t s2) {
    if (hv_obj_is_qstr(s1) && hv_obj_is_qstr(s2)) {
        return s1 == s2;
    }
    size_t l1, l2;
    const char *d1 = hv_obj_str_get_data(s1, &l1);
    const char *d2 = hv_obj_str_get_data(s2, &l2);
    return l1 == l2 && memcmp(d1, d2, l1) == 0;
}

size_t hv_obj_str_get_hash(hv_obj_t self_in) {
    if (hv_obj_is_qstr(self_in)) {
        return qstr_hash(hv_obj_qstr_value(self_in));
    }
    hv_obj_str_t *s = (hv_obj_str_t *)self_in;
    if (s->hash == 0) {
        s->hash = qstr_compute_hash(s->data, s->len);
    }
    return s->hash;
}
