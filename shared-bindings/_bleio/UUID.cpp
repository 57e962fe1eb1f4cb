// _bleio.UUID(value): from an integer 0...0xFFFF (16-bit), a 36-character string
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (128-bit, most significant byte first), or a buffer of 16 bytes
// (128-bit, least significant first).
#include "shared-bindings/_bleio/UUID.h"

#include "py/argcheck.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/unicode.h"
#include "shared-bindings/_bleio/properties.h"

namespace {

bleio_uuid_obj_t *self_of(hv_obj_t self_in) { return (bleio_uuid_obj_t *)HV_OBJ_TO_PTR(self_in); }

// The 16 bytes of a UUID string, least significant first; false when it is not one.
bool parse_uuid_string(const char *s, size_t len, uint8_t out[16]) {
    // The length test must stay first: it stops the evaluation for a short string, so that s[8] to
    // s[23] are read just when they exist.
    if (len != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
    size_t digits = 0;
    for (size_t i = 0; i < len; i++) {
        if (i == 8 || i == 13 || i == 18 || i == 23) continue;
        // The cast through unsigned char keeps a byte of 0x80 or above from turning into a
        // negative char and then a huge character code. A failure here can leave out partly
        // written, so callers must not use it after false.
        if (!unichar_isxdigit((unichar)(unsigned char)s[i])) return false;
        unsigned v = unichar_xdigit_value((unichar)(unsigned char)s[i]);
        // Two digits make one byte, filled from the end because the text starts with the most
        // significant one. Digits 0 and 1 go to out[15], digits 30 and 31 to out[0]. A string that
        // starts with "12" sets out[15] to 0x10 and then to 0x12.
        size_t byte = 15 - digits / 2;
        // The first digit of a pair assigns the whole byte and the second one ORs into it. The
        // order matters because the caller's array is not initialised: the OR reads a byte that
        // has just been written.
        out[byte] = (uint8_t)(digits % 2 == 0 ? v << 4 : out[byte] | v);
        digits++;
    }
    // The 36 characters less the 4 hyphens give 32 digits, which fill all 16 bytes.
    return digits == 32;
}

hv_obj_t uuid_make_new(const hv_obj_type_t *, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_arg_check_num(n_args, n_kw, 1, 1, false);
    bleio_uuid_obj_t *self = hv_obj_malloc(bleio_uuid_obj_t, &bleio_uuid_type);
    hv_obj_t value = args[0];
    if (hv_obj_is_small_int(value) || hv_obj_is_type(value, &hv_type_int)) {
        hv_int_t v = -1;  // an integer too big for a word is out of range too
        hv_obj_get_int_maybe(value, &v);
        v = hv_arg_validate_int_range(v, 0, 0xffff, HV_QSTR_value);
        // A null byte pointer goes with the 16-bit value; the 128-bit paths below pass 0 and their
        // 16 bytes instead.
        common_hal_bleio_uuid_construct(self, (uint32_t)v, nullptr);
        return HV_OBJ_FROM_PTR(self);
    }
    uint8_t bytes[16];
    // Strings are settled in this branch and never reach the buffer code below. A string of 16
    // characters is therefore refused as a malformed UUID, not taken as 16 raw bytes.
    if (hv_obj_is_str(value)) {
        size_t len;
        const char *s = hv_obj_str_get_data(value, &len);
        if (!parse_uuid_string(s, len, bytes)) {
            hv_raise_ValueError(HV_ERROR_TEXT("UUID string not 'xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx'"));
        }
        common_hal_bleio_uuid_construct(self, 0, bytes);
        return HV_OBJ_FROM_PTR(self);
    }
    hv_buffer_info_t buf;
    if (!hv_get_buffer(value, &buf, HV_BUFFER_READ)) {
        hv_raise_ValueError(HV_ERROR_TEXT("UUID value is not str, int or byte buffer"));
    }
    if (buf.len != 16) hv_raise_ValueError(HV_ERROR_TEXT("Byte buffer must be 16 bytes."));
    // The buffer is already least significant byte first, the order parse_uuid_string produces, so
    // it needs no reversal.
    common_hal_bleio_uuid_construct(self, 0, (const uint8_t *)buf.buf);
    return HV_OBJ_FROM_PTR(self);
}

hv_obj_t uuid_get_uuid16(hv_obj_t self_in) {
    return hv_obj_new_int_from_uint(common_hal_bleio_uuid_get_uuid16(self_of(self_in)));
}
BLEIO_READONLY_PROPERTY(uuid_uuid16, uuid_get_uuid16);

hv_obj_t uuid_get_uuid128(hv_obj_t self_in) {
    uint8_t bytes[16];
    common_hal_bleio_uuid_get_uuid128(self_of(self_in), bytes);
    return hv_obj_new_bytes(bytes, 16);
}
BLEIO_READONLY_PROPERTY(uuid_uuid128, uuid_get_uuid128);

hv_obj_t uuid_get_size(hv_obj_t self_in) {
    return HV_OBJ_NEW_SMALL_INT(common_hal_bleio_uuid_get_size(self_of(self_in)));
}
BLEIO_READONLY_PROPERTY(uuid_size, uuid_get_size);

hv_obj_t uuid_pack_into(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_buffer, ARG_offset };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_buffer, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_offset, HV_ARG_INT, {.u_int = 0}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    bleio_uuid_obj_t *self = self_of(pos_args[0]);
    hv_buffer_info_t buf;
    hv_get_buffer_raise(args[ARG_buffer].u_obj, &buf, HV_BUFFER_WRITE);
    // The size is counted in bits, the space needed in bytes: 2 for a 16-bit UUID, 16 otherwise.
    size_t need = self->size == 16 ? 2 : 16;
    hv_int_t offset = args[ARG_offset].u_int;
    // The order of the tests matters. A negative offset is refused before the cast to size_t, and
    // an offset past the end before the unsigned subtraction, which would otherwise wrap to a huge
    // number. With a 20-byte buffer and a 128-bit UUID, offset 4 leaves 16 bytes and passes;
    // offset 5 leaves 15 and raises. An offset equal to the length gets through the second test
    // but fails the third.
    if (offset < 0 || (size_t)offset > buf.len || buf.len - (size_t)offset < need) {
        hv_raise_ValueError_varg(
            HV_ERROR_TEXT("Buffer + offset too small %d %d %d"), (int)buf.len, (int)offset, (int)need);
    }
    common_hal_bleio_uuid_pack_into(self, (uint8_t *)buf.buf + offset);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(uuid_pack_into_obj, 1, uuid_pack_into);

void uuid_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t) {
    bleio_uuid_obj_t *self = self_of(self_in);
    // The short form is padded to four digits, so the value 1 prints as UUID(0x0001). The return
    // keeps uuid128 from being read for a 16-bit UUID.
    if (self->size == 16) {
        hv_printf(print, "UUID(0x%04x)", (unsigned)common_hal_bleio_uuid_get_uuid16(self));
        return;
    }
    const uint8_t *u = self->uuid128;
    // Printing from u[15] down undoes the reversal in parse_uuid_string, so the quoted text can be
    // given to the constructor again and yields the same bytes.
    hv_printf(print, "UUID('%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x')", u[15], u[14],
        u[13], u[12], u[11], u[10], u[9], u[8], u[7], u[6], u[5], u[4], u[3], u[2], u[1], u[0]);
}

const hv_rom_map_elem_t uuid_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_uuid16), HV_ROM_PTR(&uuid_uuid16_obj)},
    {HV_ROM_QSTR(HV_QSTR_uuid128), HV_ROM_PTR(&uuid_uuid128_obj)},
    {HV_ROM_QSTR(HV_QSTR_size), HV_ROM_PTR(&uuid_size_obj)},
    {HV_ROM_QSTR(HV_QSTR_pack_into), HV_ROM_PTR(&uuid_pack_into_obj)},
};
HV_DEFINE_CONST_DICT(uuid_locals_dict, uuid_locals_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(bleio_uuid_type, HV_QSTR_UUID, TYPEFLAG_SPECIAL_ACCESSORS, make_new, uuid_make_new, print,
    uuid_print, locals_dict, &uuid_locals_dict);
