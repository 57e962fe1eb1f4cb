// The struct module: packed binary records described by a format string, over the packing routines of
// py/binary.h.
//
// A format is an optional prefix ("@" native: little-endian with natural alignment, the default; "<"
// little-endian; ">" or "!" big-endian; "=" native order without alignment, the same as "<" here), then items:
// an optional decimal count and one code. For "s" the count is the byte length of one bytes value, for every
// other code it repeats the code; "x" is a pad byte that takes no value.
#include <string.h>

#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objfun.h"
#include "py/binary.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/sequence.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char get_fmt_type(const char **fmt) {
    char t = **fmt;
    switch (t) {
        case '!':
            t = '>';
            break;
        case '=':
            t = '<';  // this system is little-endian: native order, standard sizes, no alignment
            break;
        case '@':
        case '<':
        case '>':
            break;
        default:
            // Without a prefix the pointer stays where it is, because this character already
            // belongs to the first item.
            return '@';
    }
    (*fmt)++;
    return t;
}

// Record sizes and counts are small integers: a format whose numbers do not fit one raises.
constexpr size_t FMT_NUM_MAX = 0x7fffffff;

[[noreturn]] void raise_size_overflow() { hv_raise_OverflowError_varg(HV_ERROR_TEXT("small int overflow")); }

size_t get_fmt_num(const char **p) {
    size_t n = 0;
    while (is_digit(**p)) {
        size_t digit = (size_t)(**p - '0');
        if (n > (FMT_NUM_MAX - digit) / 10) {
            raise_size_overflow();
        }
        n = n * 10 + digit;
        (*p)++;
    }
    return n;
}

// The count of the item at *fmt (1 without digits); leaves *fmt at the code.
size_t get_item_count(const char **fmt) { return is_digit(**fmt) ? get_fmt_num(fmt) : 1; }

}  // namespace

size_t shared_modules_struct_calcsize(hv_obj_t fmt_in) {
    const char *fmt = hv_obj_str_get_str(fmt_in);
    char fmt_type = get_fmt_type(&fmt);
    size_t size = 0;
    while (*fmt != '\0') {
        size_t cnt = get_item_count(&fmt);
        char code = *fmt++;
        size_t item_bytes = cnt;
        if (code != 's') {
            size_t align;
            size_t sz = hv_binary_get_size(fmt_type, code, &align);
            if (cnt == 0) {
                continue;
            }
            // The element size is a multiple of the alignment: only the first repetition needs padding.
            size = (size + align - 1) & ~(align - 1);
            item_bytes = hv_seq_multiply_len(sz, cnt);
        }
        if ((uint64_t)size + item_bytes > FMT_NUM_MAX) {
            raise_size_overflow();
        }
        size += item_bytes;
    }
    return size;
}

void shared_modules_struct_pack_into(
    hv_obj_t fmt_in, uint8_t *p, uint8_t *end, size_t n_values, const hv_obj_t *values) {
    size_t size = shared_modules_struct_calcsize(fmt_in);
    if (p > end || size > (size_t)(end - p)) {
        hv_raise_RuntimeError(HV_ERROR_TEXT("Buffer too small"));
    }
    const char *fmt = hv_obj_str_get_str(fmt_in);
    char fmt_type = get_fmt_type(&fmt);
    uint8_t *p_base = p;
    size_t i = 0;
    while (*fmt != '\0') {
        size_t cnt = get_item_count(&fmt);
        char code = *fmt++;
        if (code == 's') {
            if (i < n_values) {
                hv_buffer_info_t bufinfo;
                hv_get_buffer_raise(values[i], &bufinfo, HV_BUFFER_READ);
                size_t to_copy = bufinfo.len < cnt ? bufinfo.len : cnt;
                memcpy(p, bufinfo.buf, to_copy);
                memset(p + to_copy, 0, cnt - to_copy);
            }
            p += cnt;
            i++;
        } else if (code == 'x') {
            memset(p, 0, cnt);
            p += cnt;
        } else {
            for (size_t k = 0; k < cnt; k++, i++) {
                if (i < n_values) {
                    hv_binary_set_val(fmt_type, code, values[i], p_base, &p);
                } else {
                    size_t align;
                    size_t sz = hv_binary_get_size(fmt_type, code, &align);
                    p = p_base + (((size_t)(p - p_base) + align - 1) & ~(align - 1)) + sz;
                }
            }
        }
    }
    hv_arg_validate_length(n_values, i, HV_QSTR_values);
}

hv_obj_t shared_modules_struct_unpack_from(hv_obj_t fmt_in, uint8_t *p, uint8_t *end, bool exact_size) {
    size_t size = shared_modules_struct_calcsize(fmt_in);
    // A start beyond the end counts as no room, rather than as a wrapped, very large size.
    size_t avail = p <= end ? (size_t)(end - p) : 0;
    // struct.unpack wants the buffer to be exactly one record; unpack_from accepts further bytes
    // after it.
    if (exact_size && size != avail) {
        hv_raise_RuntimeError(HV_ERROR_TEXT("buffer size must match format"));
    }
    if (p > end || size > avail) {
        hv_raise_RuntimeError(HV_ERROR_TEXT("buffer too small"));
    }
    const char *fmt = hv_obj_str_get_str(fmt_in);
    char fmt_type = get_fmt_type(&fmt);
    // Count the results first.
    size_t n_items = 0;
    for (const char *f = fmt; *f != '\0';) {
        size_t cnt = get_item_count(&f);
        char code = *f++;
        // Must count just what the loop below stores, as it sets the tuple's size: "2hx4s" gives 2
        // + 0 + 1 = 3. "0s" still yields one empty bytes value, while "0h" yields none.
        n_items += code == 's' ? 1 : code == 'x' ? 0 : cnt;
    }
    hv_obj_tuple_t *t = (hv_obj_tuple_t *)HV_OBJ_TO_PTR(hv_obj_new_tuple(n_items, nullptr));
    uint8_t *p_base = p;
    size_t i = 0;
    while (*fmt != '\0') {
        size_t cnt = get_item_count(&fmt);
        char code = *fmt++;
        if (code == 's') {
            t->items[i++] = hv_obj_new_bytes(p, cnt);
            p += cnt;
            continue;
        }
        for (size_t k = 0; k < cnt; k++) {
            // Pad bytes are read too, because this call is what moves p forward; their value is
            // then dropped.
            hv_obj_t v = hv_binary_get_val(fmt_type, code, p_base, &p);
            if (code != 'x') {
                t->items[i++] = v;
            }
        }
    }
    return HV_OBJ_FROM_PTR(t);
}

namespace {

// A buffer offset: a negative one counts from the end and must not stay negative. An offset beyond the end
// is clamped to it, where the record size check refuses any non-empty record.
size_t resolve_offset(hv_int_t offset, size_t len) {
    // For a buffer of 10 bytes, -3 becomes 7, -11 raises, and 12 is clamped to 10. The result
    // never exceeds len, so start + offset stays within the buffer or at its end.
    if (offset < 0) {
        offset += (hv_int_t)len;
        if (offset < 0) {
            hv_raise_RuntimeError(HV_ERROR_TEXT("Buffer too small"));
        }
    }
    return (size_t)offset > len ? len : (size_t)offset;
}

hv_obj_t struct_calcsize(hv_obj_t fmt_in) {
    return hv_obj_new_small_int((hv_int_t)shared_modules_struct_calcsize(fmt_in));
}
HV_DEFINE_CONST_FUN_OBJ_1(struct_calcsize_obj, struct_calcsize);

hv_obj_t struct_pack(size_t n_args, const hv_obj_t *args) {
    size_t size = shared_modules_struct_calcsize(args[0]);
    vstr_t vstr;
    vstr_init_len(&vstr, size);
    uint8_t *p = (uint8_t *)vstr.buf;
    // Clears the new buffer so that alignment gaps between items do not carry leftover memory into
    // the result.
    memset(p, 0, size);
    // The first argument is the format, so the values start at index 1.
    shared_modules_struct_pack_into(args[0], p, p + size, n_args - 1, &args[1]);
    return hv_obj_new_bytes_from_vstr(&vstr);
}
HV_DEFINE_CONST_FUN_OBJ_VAR(struct_pack_obj, 1, struct_pack);

hv_obj_t struct_pack_into(size_t n_args, const hv_obj_t *args) {
    hv_buffer_info_t bufinfo;
    hv_get_buffer_raise(args[1], &bufinfo, HV_BUFFER_WRITE);
    uint8_t *start = (uint8_t *)bufinfo.buf;
    uint8_t *end = start + bufinfo.len;
    size_t offset = resolve_offset(hv_obj_get_int(args[2]), bufinfo.len);
    // Format, buffer and offset come before the values. The end pointer is that of the whole
    // buffer, so the room left shrinks as the offset grows.
    shared_modules_struct_pack_into(args[0], start + offset, end, n_args - 3, &args[3]);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_VAR(struct_pack_into_obj, 3, struct_pack_into);

hv_obj_t struct_unpack(size_t n_args, const hv_obj_t *args) {
    (void)n_args;  // a third argument is accepted and ignored
    hv_buffer_info_t bufinfo;
    hv_get_buffer_raise(args[1], &bufinfo, HV_BUFFER_READ);
    uint8_t *p = (uint8_t *)bufinfo.buf;
    return shared_modules_struct_unpack_from(args[0], p, p + bufinfo.len, true);
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(struct_unpack_obj, 2, 3, struct_unpack);

hv_obj_t struct_unpack_from(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    // These indexes must follow the order of allowed_args, since the parsed values are stored by
    // position.
    enum { ARG_format, ARG_buffer, ARG_offset };
    static const hv_arg_t allowed_args[] = {
        {HV_QSTR_format, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_buffer, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_offset, HV_ARG_INT, {.u_int = 0}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed_args)];
    hv_arg_parse_all(n_args, pos_args, kw_args, HV_ARRAY_SIZE(allowed_args), allowed_args, args);
    hv_buffer_info_t bufinfo;
    hv_get_buffer_raise(args[ARG_buffer].u_obj, &bufinfo, HV_BUFFER_READ);
    uint8_t *start = (uint8_t *)bufinfo.buf;
    uint8_t *end = start + bufinfo.len;
    size_t offset = resolve_offset(args[ARG_offset].u_int, bufinfo.len);
    return shared_modules_struct_unpack_from(args[ARG_format].u_obj, start + offset, end, false);
}
// The minimum of 0 positional arguments allows format and buffer to be given by keyword; the
// required flags above still demand them.
HV_DEFINE_CONST_FUN_OBJ_KW(struct_unpack_from_obj, 0, struct_unpack_from);

const hv_rom_map_elem_t struct_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_struct)},
    {HV_ROM_QSTR(HV_QSTR_calcsize), HV_ROM_PTR(&struct_calcsize_obj)},
    {HV_ROM_QSTR(HV_QSTR_pack), HV_ROM_PTR(&struct_pack_obj)},
    {HV_ROM_QSTR(HV_QSTR_pack_into), HV_ROM_PTR(&struct_pack_into_obj)},
    {HV_ROM_QSTR(HV_QSTR_unpack), HV_ROM_PTR(&struct_unpack_obj)},
    {HV_ROM_QSTR(HV_QSTR_unpack_from), HV_ROM_PTR(&struct_unpack_from_obj)},
};
HV_DEFINE_CONST_DICT(struct_module_globals, struct_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_struct, struct_module_globals);
HV_REGISTER_MODULE(struct, hv_module_struct);
