// aesio.AES: the constructor, rekey, the mode property and encrypt_into/decrypt_into, with every check done
// before the object changes.
#include "shared-bindings/aesio/AES.h"

#include <string.h>

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/aesio/AES.h"

namespace {

// The key's bytes, checked to be 16, 24 or 32 long.
hv_buffer_info_t checked_key(hv_obj_t key) {
    // The result holds a pointer into the caller's key object and its length; this function copies
    // nothing. It must be used while that object is alive and unchanged. The three lengths are
    // those of AES-128, AES-192 and AES-256.
    hv_buffer_info_t bufinfo;
    hv_get_buffer_raise(key, &bufinfo, HV_BUFFER_READ);
    if (bufinfo.len != 16 && bufinfo.len != 24 && bufinfo.len != 32) {
        hv_raise_ValueError(HV_ERROR_TEXT("Key must be 16, 24, or 32 bytes long"));
    }
    return bufinfo;
}

// The IV's 16 bytes, or null when the argument offers no readable buffer (None among others).
const uint8_t *checked_iv(hv_obj_t iv) {
    hv_buffer_info_t bufinfo;
    // This is the lookup that answers false instead of raising, which lets None, the default,
    // stand for "no IV".
    if (!hv_get_buffer(iv, &bufinfo, HV_BUFFER_READ)) {
        return nullptr;
    }
    // An argument that does offer a buffer must hold exactly one block. An empty bytes object
    // therefore raises and is not treated as a missing IV.
    hv_arg_validate_length(bufinfo.len, AES_BLOCKLEN, HV_QSTR_IV);
    return (const uint8_t *)bufinfo.buf;
}

// Turns the Python integer into the enum case by case instead of casting it, so a number outside
// ECB, CBC and CTR never reaches an object's mode. The switch in prepare_in_place has no default
// and relies on this.
aesio_mode_t checked_mode(hv_obj_t mode) {
    switch (hv_obj_get_int(mode)) {
        case (hv_int_t)aesio_mode_t::ECB:
            return aesio_mode_t::ECB;
        case (hv_int_t)aesio_mode_t::CBC:
            return aesio_mode_t::CBC;
        case (hv_int_t)aesio_mode_t::CTR:
            return aesio_mode_t::CTR;
        default:
            hv_raise_NotImplementedError(HV_ERROR_TEXT("Requested AES mode is unsupported"));
    }
}

hv_obj_t aes_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    enum { ARG_key, ARG_mode, ARG_IV, ARG_counter, ARG_segment_size };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_key, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_mode, HV_ARG_OBJ, {.u_obj = HV_OBJ_NEW_SMALL_INT((hv_int_t)aesio_mode_t::ECB)}},
        {HV_QSTR_IV, HV_ARG_OBJ, {.u_obj = hv_const_none}},
        {HV_QSTR_counter, HV_ARG_OBJ, {.u_obj = hv_const_none}},
        {HV_QSTR_segment_size, HV_ARG_INT, {.u_int = 8}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    // These three checks can raise, so they come before the allocation: a bad key, mode or IV
    // leaves no half-built object behind.
    hv_buffer_info_t key = checked_key(args[ARG_key].u_obj);
    aesio_mode_t mode = checked_mode(args[ARG_mode].u_obj);
    const uint8_t *iv = checked_iv(args[ARG_IV].u_obj);
    aesio_aes_obj_t *self = hv_obj_malloc(aesio_aes_obj_t, type);
    // iv is null when none was given, and goes to aesio_aes_rekey as such; rekey() from Python
    // passes it on in the same way.
    aesio_aes_rekey(self, (const uint8_t *)key.buf, key.len, iv);
    aesio_aes_set_mode(self, mode);
    self->counter = args[ARG_counter].u_obj;
    return HV_OBJ_FROM_PTR(self);
}

aesio_aes_obj_t *self_of(hv_obj_t self_in) { return (aesio_aes_obj_t *)HV_OBJ_TO_PTR(self_in); }

// Replaces the key and IV of an existing object. Both are checked before aesio_aes_rekey is
// called, so a valid key with a 15-byte IV raises and leaves the old key in use. No mode is taken
// here; that goes through the mode property.
hv_obj_t aes_rekey(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_key, ARG_IV };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_key, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_IV, HV_ARG_OBJ, {.u_obj = hv_const_none}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    // Skips pos_args[0], which is the AES object, and parses what follows it.
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    hv_buffer_info_t key = checked_key(args[ARG_key].u_obj);
    const uint8_t *iv = checked_iv(args[ARG_IV].u_obj);
    aesio_aes_rekey(self_of(pos_args[0]), (const uint8_t *)key.buf, key.len, iv);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(aes_rekey_obj, 1, aes_rekey);

// Copies `src` into `dest` and answers dest's bytes, after the checks of the lengths for the mode.
uint8_t *prepare_in_place(aesio_aes_obj_t *self, hv_obj_t src, hv_obj_t dest, size_t *len) {
    hv_buffer_info_t src_info;
    hv_get_buffer_raise(src, &src_info, HV_BUFFER_READ);
    hv_buffer_info_t dest_info;
    hv_get_buffer_raise(dest, &dest_info, HV_BUFFER_WRITE);
    // Equal lengths mean that the copy below fits exactly and that the cipher then covers the
    // whole of dest, with no bytes left over from before.
    if (src_info.len != dest_info.len) {
        hv_raise_ValueError(HV_ERROR_TEXT("Source and destination buffers must be the same length"));
    }
    // The mode is read anew at each call, so a change through the mode property decides the length
    // rule from the next call on. All the length checks come before the copy, so a refused call
    // leaves dest untouched.
    switch (self->mode) {
        case aesio_mode_t::ECB:
            // ECB takes exactly one block: lengths 0 and 32 both raise, and a longer message has
            // to be passed in block by block.
            if (src_info.len != AES_BLOCKLEN) {
                hv_raise_ValueError(HV_ERROR_TEXT("ECB only operates on 16 bytes at a time"));
            }
            break;
        case aesio_mode_t::CBC:
            // For 24 bytes the remainder is 8 and the call raises; 48 bytes pass. Length 0 passes
            // as well, so the cipher function can be called with nothing to do.
            if (src_info.len % AES_BLOCKLEN != 0) {
                hv_raise_ValueError(HV_ERROR_TEXT("CBC blocks must be multiples of 16 bytes"));
            }
            break;
        // CTR has no length rule, so 5 bytes are as acceptable as 16.
        case aesio_mode_t::CTR:
            break;
    }
    // From here on the work is done on dest alone. The source keeps its contents unless it shares
    // memory with dest.
    memmove(dest_info.buf, src_info.buf, src_info.len);  // the two may be the same buffer or overlap
    *len = dest_info.len;
    return (uint8_t *)dest_info.buf;
}

// Either direction in place: the checks and the copy, then `op` on dest's bytes.
hv_obj_t transform_into(
    hv_obj_t self_in, hv_obj_t src, hv_obj_t dest, void (*op)(aesio_aes_obj_t *, uint8_t *, size_t)) {
    aesio_aes_obj_t *self = self_of(self_in);
    size_t len;
    uint8_t *buf = prepare_in_place(self, src, dest, &len);
    // op gets the bytes just copied and overwrites them with its result, so encryption and
    // decryption differ in this one pointer and share the checks.
    op(self, buf, len);
    return hv_const_none;
}

hv_obj_t aes_encrypt_into(hv_obj_t self_in, hv_obj_t src, hv_obj_t dest) {
    return transform_into(self_in, src, dest, aesio_aes_encrypt);
}
HV_DEFINE_CONST_FUN_OBJ_3(aes_encrypt_into_obj, aes_encrypt_into);

hv_obj_t aes_decrypt_into(hv_obj_t self_in, hv_obj_t src, hv_obj_t dest) {
    return transform_into(self_in, src, dest, aesio_aes_decrypt);
}
HV_DEFINE_CONST_FUN_OBJ_3(aes_decrypt_into_obj, aes_decrypt_into);

hv_obj_t aes_get_mode(hv_obj_t self_in) { return HV_OBJ_NEW_SMALL_INT((hv_int_t)self_of(self_in)->mode); }
HV_DEFINE_CONST_FUN_OBJ_1(aes_get_mode_obj, aes_get_mode);

// checked_mode runs first, so an unsupported number raises and the object keeps the mode it had.
hv_obj_t aes_set_mode(hv_obj_t self_in, hv_obj_t mode) {
    aesio_aes_set_mode(self_of(self_in), checked_mode(mode));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(aes_set_mode_obj, aes_set_mode);

// The slots are getter, setter and deleter; None in the last means that the mode can be read and
// assigned but not deleted.
const hv_obj_property_t aes_mode_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&aes_get_mode_obj), HV_ROM_PTR(&aes_set_mode_obj), hv_const_none}};

const hv_rom_map_elem_t aes_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_rekey), HV_ROM_PTR(&aes_rekey_obj)},
    {HV_ROM_QSTR(HV_QSTR_mode), HV_ROM_PTR(&aes_mode_obj)},
    {HV_ROM_QSTR(HV_QSTR_encrypt_into), HV_ROM_PTR(&aes_encrypt_into_obj)},
    {HV_ROM_QSTR(HV_QSTR_decrypt_into), HV_ROM_PTR(&aes_decrypt_into_obj)},
};
HV_DEFINE_CONST_DICT(aes_locals_dict, aes_locals_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(
    aesio_aes_type, HV_QSTR_AES, TYPEFLAG_SPECIAL_ACCESSORS, make_new, aes_make_new, locals_dict, &aes_locals_dict);
