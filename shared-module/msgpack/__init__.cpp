// MessagePack through the stream protocol, one item at a time and a few bytes per call: nothing is encoded
// into memory first. Packing writes a small subset of the format (compact forms, signed integers, 32-bit
// floats); unpacking reads every type. Containers recurse on the C stack under the stack check.
#include "shared-module/msgpack/__init__.h"

#include <string.h>

#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/stream.h"
#include "py/unicode.h"

namespace {

typedef struct msgpack_stream_t {
    hv_obj_t stream_obj;
    hv_uint_t (*read)(hv_obj_t obj, void *buf, hv_uint_t size, int *errcode);
    hv_uint_t (*write)(hv_obj_t obj, const void *buf, hv_uint_t size, int *errcode);
    int errcode;
} msgpack_stream_t;

constexpr size_t SHORT_STRING_BYTES = 31;  // the longest fixstr, read into a stack buffer
constexpr size_t BINARY_CHUNK_BYTES = 256;

// ---- Stream access ----

// Reads exactly `size` bytes with one request.
void read_bytes(msgpack_stream_t *s, void *buf, size_t size) {
    hv_uint_t n = s->read(s->stream_obj, buf, size, &s->errcode);
    if (n == HV_STREAM_ERROR) {
        hv_raise_OSError(s->errcode);
    }
    if (n == 0) {
        hv_raise_type(&hv_type_EOFError);
    }
    if (n < size) {
        hv_raise_ValueError(HV_ERROR_TEXT("short read"));
    }
}

uint8_t read_u8(msgpack_stream_t *s) {
    uint8_t b;
    read_bytes(s, &b, 1);
    return b;
}

// A big-endian unsigned number of `size` bytes (1, 2, 4 or 8).
uint64_t read_be(msgpack_stream_t *s, size_t size) {
    uint8_t buf[8];
    read_bytes(s, buf, size);
    uint64_t v = 0;
    for (size_t i = 0; i < size; i++) {
        v = v << 8 | buf[i];
    }
    return v;
}

// Writes all `size` bytes, repeating the request while the stream takes part of them.
void write_bytes(msgpack_stream_t *s, const void *buf, size_t size) {
    const uint8_t *p = (const uint8_t *)buf;
    while (size > 0) {
        hv_uint_t n = s->write(s->stream_obj, p, size, &s->errcode);
        if (n == HV_STREAM_ERROR) {
            hv_raise_OSError(s->errcode);
        }
        if (n == 0) {
            hv_raise_type(&hv_type_EOFError);
        }
        p += n;
        size -= n;
    }
}

void write_u8(msgpack_stream_t *s, uint8_t b) { write_bytes(s, &b, 1); }

// A first byte followed by the low `size` bytes of `v`, big-endian.
void write_be(msgpack_stream_t *s, uint8_t first, uint32_t v, size_t size) {
    uint8_t buf[5] = {first};
    for (size_t i = 0; i < size; i++) {
        buf[size - i] = (uint8_t)(v >> (8 * i));
    }
    write_bytes(s, buf, size + 1);
}

// A length in the smallest of three header forms: base with 1 byte, base + 1 with 2, base + 2 with 4.
void write_size(msgpack_stream_t *s, uint8_t base, size_t n) {
    if (n < 256) {
        write_be(s, base, n, 1);
    } else if (n <= 0xFFFF) {
        write_be(s, base + 1, n, 2);
    } else {
        write_be(s, base + 2, n, 4);
    }
}

// A count with its compact form for up to `compact_max` (fix_base | n), else a 2 or 4-byte form.
void write_count(msgpack_stream_t *s, uint8_t fix_base, size_t compact_max, uint8_t base16, size_t n) {
    if (n <= compact_max) {
        write_u8(s, (uint8_t)(fix_base | n));
    } else if (n <= 0xFFFF) {
        write_be(s, base16, n, 2);
    } else {
        write_be(s, base16 + 1, n, 4);
    }
}

// ---- Packing ----

void pack(msgpack_stream_t *s, hv_obj_t obj, hv_obj_t default_fn);

void pack_int(msgpack_stream_t *s, hv_int_t v) {
    if (v >= -31 && v <= 127) {
        write_u8(s, (uint8_t)v);
    } else if (v >= INT8_MIN && v <= INT8_MAX) {
        write_be(s, 0xD0, (uint32_t)v, 1);
    } else if (v >= INT16_MIN && v <= INT16_MAX) {
        write_be(s, 0xD1, (uint32_t)v, 2);
    } else {
        write_be(s, 0xD2, (uint32_t)v, 4);
    }
}

void pack_ext(msgpack_stream_t *s, const mod_msgpack_extype_obj_t *ext) {
    hv_buffer_info_t bufinfo;
    hv_get_buffer_raise(ext->data, &bufinfo, HV_BUFFER_READ);
    size_t n = bufinfo.len;
    switch (n) {
        case 1:
            write_u8(s, 0xD4);
            break;
        case 2:
            write_u8(s, 0xD5);
            break;
        case 4:
            write_u8(s, 0xD6);
            break;
        case 8:
            write_u8(s, 0xD7);
            break;
        case 16:
            write_u8(s, 0xD8);
            break;
        default:
            write_size(s, 0xC7, n);
            break;
    }
    write_u8(s, (uint8_t)ext->code);
    write_bytes(s, bufinfo.buf, n);
}

// Items are fetched again for each one: a `default` call may change the sequence while it is packed.
void pack_sequence(msgpack_stream_t *s, hv_obj_t seq, hv_obj_t default_fn) {
    size_t len;
    hv_obj_t *items;
    hv_obj_get_array(seq, &len, &items);
    write_count(s, 0x90, 15, 0xDC, len);
    for (size_t i = 0;; i++) {
        hv_obj_get_array(seq, &len, &items);
        if (i >= len) {
            break;
        }
        pack(s, items[i], default_fn);
    }
}

// Entries in slot order; the table is fetched again for each slot, as for sequences.
void pack_dict(msgpack_stream_t *s, hv_obj_t dict, hv_obj_t default_fn) {
    hv_map_t *map = hv_obj_dict_get_map(dict);
    write_count(s, 0x80, 15, 0xDE, map->used);
    for (size_t i = 0; i < map->alloc; i++) {
        if (!hv_map_slot_is_filled(map, i)) {
            continue;
        }
        hv_obj_t value = map->table[i].value;
        pack(s, map->table[i].key, default_fn);
        pack(s, value, default_fn);
    }
}

void pack(msgpack_stream_t *s, hv_obj_t obj, hv_obj_t default_fn) {
    hv_cstack_check();
    hv_buffer_info_t bufinfo;
    if (hv_obj_is_small_int(obj)) {
        pack_int(s, hv_obj_small_int_value(obj));
    } else if (hv_obj_is_str(obj)) {
        size_t len;
        const char *data = hv_obj_str_get_data(obj, &len);
        if (len <= SHORT_STRING_BYTES) {
            write_u8(s, (uint8_t)(0xA0 | len));
        } else {
            write_size(s, 0xD9, len);
        }
        write_bytes(s, data, len);
    } else if (hv_obj_is_type(obj, &mod_msgpack_exttype_type)) {
        pack_ext(s, (const mod_msgpack_extype_obj_t *)HV_OBJ_TO_PTR(obj));
    } else if (hv_obj_is_type(obj, &hv_type_tuple) || hv_obj_is_type(obj, &hv_type_list)) {
        pack_sequence(s, obj, default_fn);
    } else if (hv_obj_is_float(obj)) {
        hv_float_t f = hv_obj_float_get(obj);
        uint32_t bits;
        memcpy(&bits, &f, sizeof bits);
        write_be(s, 0xCA, bits, 4);
    } else if (hv_obj_is_dict_or_ordereddict(obj)) {
        pack_dict(s, obj, default_fn);
    } else if (obj == hv_const_none) {
        write_u8(s, 0xC0);
    } else if (obj == hv_const_false) {
        write_u8(s, 0xC2);
    } else if (obj == hv_const_true) {
        write_u8(s, 0xC3);
    } else if (hv_get_buffer(obj, &bufinfo, HV_BUFFER_READ)) {
        write_size(s, 0xC4, bufinfo.len);
        write_bytes(s, bufinfo.buf, bufinfo.len);
    } else if (default_fn == hv_const_none) {
        hv_raise_ValueError(HV_ERROR_TEXT("no default packer"));
    } else {
        pack(s, hv_call_function_1(default_fn, obj), hv_const_none);
    }
}

// ---- Unpacking ----

hv_obj_t unpack(msgpack_stream_t *s, hv_obj_t ext_hook, bool use_list);

hv_obj_t new_int64(int64_t v) {
    return v >= INT32_MIN && v <= INT32_MAX ? hv_obj_new_int((hv_int_t)v) : hv_obj_new_int_from_ll(v);
}

hv_obj_t new_uint64(uint64_t v) { return v <= INT32_MAX ? hv_obj_new_int((hv_int_t)v) : hv_obj_new_int_from_ull(v); }

hv_obj_t float_from_bits(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof f);
    return hv_obj_new_float(f);
}

hv_obj_t double_from_bits(uint64_t bits) {
    double d;
    memcpy(&d, &bits, sizeof d);
    return hv_obj_new_float((hv_float_t)d);
}

hv_obj_t unpack_str(msgpack_stream_t *s, size_t len) {
    if (len <= SHORT_STRING_BYTES) {
        char buf[SHORT_STRING_BYTES];
        if (len > 0) {
            read_bytes(s, buf, len);
        }
        return hv_obj_new_str(buf, len);
    }
    vstr_t vstr;
    vstr_init_len(&vstr, len);
    read_bytes(s, vstr.buf, len);
    return hv_obj_new_str_from_vstr(&vstr);
}

hv_obj_t unpack_bytes(msgpack_stream_t *s, size_t len) {
    vstr_t vstr;
    vstr_init_len(&vstr, len);
    for (size_t done = 0; done < len;) {
        size_t chunk = len - done < BINARY_CHUNK_BYTES ? len - done : BINARY_CHUNK_BYTES;
        read_bytes(s, vstr.buf + done, chunk);
        done += chunk;
    }
    return hv_obj_new_bytes_from_vstr(&vstr);
}

hv_obj_t unpack_ext(msgpack_stream_t *s, size_t len, hv_obj_t ext_hook) {
    int8_t code = (int8_t)read_u8(s);
    hv_obj_t data = unpack_bytes(s, len);
    if (ext_hook != hv_const_none) {
        return hv_call_function_2(ext_hook, HV_OBJ_NEW_SMALL_INT(code), data);
    }
    return mod_msgpack_exttype_new(code, data);
}

hv_obj_t unpack_array(msgpack_stream_t *s, size_t count, hv_obj_t ext_hook, bool use_list) {
    hv_obj_t result;
    hv_obj_t *items;
    if (use_list) {
        result = hv_obj_new_list(count, nullptr);
        items = ((hv_obj_list_t *)HV_OBJ_TO_PTR(result))->items;
    } else {
        // The tuple's size in bytes must not wrap around.
        if (count > (SIZE_MAX - sizeof(hv_obj_tuple_t)) / sizeof(hv_obj_t)) {
            m_malloc_fail(SIZE_MAX);
        }
        result = hv_obj_new_tuple(count, nullptr);
        items = count == 0 ? nullptr : ((hv_obj_tuple_t *)HV_OBJ_TO_PTR(result))->items;
    }
    // The container is not yet visible to Python code, so its item storage stays where it is.
    for (size_t i = 0; i < count; i++) {
        items[i] = unpack(s, ext_hook, use_list);
    }
    return result;
}

hv_obj_t unpack_map(msgpack_stream_t *s, size_t count, hv_obj_t ext_hook, bool use_list) {
    hv_obj_t dict = hv_obj_new_dict(count);
    for (size_t i = 0; i < count; i++) {
        hv_obj_t key = unpack(s, ext_hook, use_list);
        hv_obj_t value = unpack(s, ext_hook, use_list);
        hv_obj_dict_store(dict, key, value);
    }
    return dict;
}

// Byte sizes of the lengths of the three-form items (bin, ext, str, array, map): 1, 2, 4 by the low bits.
size_t length_bytes(uint8_t b, uint8_t base) { return (size_t)1 << (b - base); }

hv_obj_t unpack(msgpack_stream_t *s, hv_obj_t ext_hook, bool use_list) {
    hv_cstack_check();
    uint8_t b = read_u8(s);
    if (b <= 0x7F || b >= 0xE0) {
        return HV_OBJ_NEW_SMALL_INT((int8_t)b);
    }
    if (b >= 0xA0 && b <= 0xBF) {
        return unpack_str(s, b & 0x1F);
    }
    if (b >= 0x90 && b <= 0x9F) {
        return unpack_array(s, b & 0x0F, ext_hook, use_list);
    }
    if (b >= 0x80 && b <= 0x8F) {
        return unpack_map(s, b & 0x0F, ext_hook, use_list);
    }
    switch (b) {
        case 0xC0:
            return hv_const_none;
        case 0xC2:
            return hv_const_false;
        case 0xC3:
            return hv_const_true;
        case 0xC4:
        case 0xC5:
        case 0xC6:
            return unpack_bytes(s, (size_t)read_be(s, length_bytes(b, 0xC4)));
        case 0xC7:
        case 0xC8:
        case 0xC9:
            return unpack_ext(s, (size_t)read_be(s, length_bytes(b, 0xC7)), ext_hook);
        case 0xCA:
            return float_from_bits((uint32_t)read_be(s, 4));
        case 0xCB:
            return double_from_bits(read_be(s, 8));
        case 0xCC:
        case 0xCD:
        case 0xCE:
        case 0xCF:
            return new_uint64(read_be(s, (size_t)1 << (b - 0xCC)));
        case 0xD0:
            return HV_OBJ_NEW_SMALL_INT((int8_t)read_be(s, 1));
        case 0xD1:
            return HV_OBJ_NEW_SMALL_INT((int16_t)read_be(s, 2));
        case 0xD2:
            return hv_obj_new_int((int32_t)read_be(s, 4));
        case 0xD3:
            return new_int64((int64_t)read_be(s, 8));
        case 0xD4:
        case 0xD5:
        case 0xD6:
        case 0xD7:
        case 0xD8:
            return unpack_ext(s, (size_t)1 << (b - 0xD4), ext_hook);
        case 0xD9:
        case 0xDA:
        case 0xDB:
            return unpack_str(s, (size_t)read_be(s, length_bytes(b, 0xD9)));
        case 0xDC:
        case 0xDD:
            return unpack_array(s, (size_t)read_be(s, b == 0xDC ? 2 : 4), ext_hook, use_list);
        case 0xDE:
        case 0xDF:
            return unpack_map(s, (size_t)read_be(s, b == 0xDE ? 2 : 4), ext_hook, use_list);
        default:  // 0xC1, the one byte the format leaves unused
            hv_raise_ValueError(HV_ERROR_TEXT("Invalid format"));
    }
}

}  // namespace

hv_obj_t mod_msgpack_exttype_new(int32_t code, hv_obj_t data) {
    mod_msgpack_extype_obj_t *o = hv_obj_malloc(mod_msgpack_extype_obj_t, &mod_msgpack_exttype_type);
    o->code = code;
    o->data = data;
    return HV_OBJ_FROM_PTR(o);
}

void common_hal_msgpack_pack(hv_obj_t obj, hv_obj_t stream, hv_obj_t default_fn) {
    const hv_stream_p_t *p = hv_get_stream_raise(stream, HV_STREAM_OP_WRITE);
    msgpack_stream_t s = {hv_stream_self(stream), p->read, p->write, 0};
    pack(&s, obj, default_fn);
}

hv_obj_t common_hal_msgpack_unpack(hv_obj_t stream, hv_obj_t ext_hook, bool use_list) {
    const hv_stream_p_t *p = hv_get_stream_raise(stream, HV_STREAM_OP_READ);
    msgpack_stream_t s = {hv_stream_self(stream), p->read, p->write, 0};
    return unpack(&s, ext_hook, use_list);
}
