// hashlib.Hash: update, digest and digest_size over the portable layer's PSA operation.
#include "shared-bindings/hashlib/Hash.h"

#include "py/objfun.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/hashlib/Hash.h"

// Feeds data to a running hash and reads out its digest, with the hashing itself done by the
// portable layer. This function accepts any object with a readable buffer and raises for others.
// It has external linkage so that code outside this file can feed a hash by the same path as
// update().
void hashlib_hash_feed(hv_obj_t self_in, hv_obj_t data) {
    hashlib_hash_obj_t *self = (hashlib_hash_obj_t *)HV_OBJ_TO_PTR(self_in);
    hv_buffer_info_t bufinfo;
    hv_get_buffer_raise(data, &bufinfo, HV_BUFFER_READ);
    shared_module_hashlib_hash_update(self, (const uint8_t *)bufinfo.buf, bufinfo.len);
}

namespace {

hv_obj_t hash_update(hv_obj_t self_in, hv_obj_t data) {
    hashlib_hash_feed(self_in, data);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(hash_update_obj, hash_update);

hv_obj_t hash_digest(hv_obj_t self_in) {
    hashlib_hash_obj_t *self = (hashlib_hash_obj_t *)HV_OBJ_TO_PTR(self_in);
    // The buffer has room for the largest digest, while only the size reported by this hash is
    // filled and returned: a 32-byte digest gives a bytes object of length 32.
    uint8_t out[HASHLIB_MAX_DIGEST_SIZE] = {};
    size_t size = shared_module_hashlib_hash_get_digest_size(self);
    shared_module_hashlib_hash_digest(self, out, size);
    return hv_obj_new_bytes(out, size);
}
HV_DEFINE_CONST_FUN_OBJ_1(hash_digest_obj, hash_digest);

hv_obj_t hash_get_digest_size(hv_obj_t self_in) {
    return HV_OBJ_NEW_SMALL_INT(
        shared_module_hashlib_hash_get_digest_size((hashlib_hash_obj_t *)HV_OBJ_TO_PTR(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(hash_get_digest_size_obj, hash_get_digest_size);

// Without a setter, digest_size is read-only.
const hv_obj_property_t hash_digest_size_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&hash_get_digest_size_obj), hv_const_none, hv_const_none}};

const hv_rom_map_elem_t hash_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_update), HV_ROM_PTR(&hash_update_obj)},
    {HV_ROM_QSTR(HV_QSTR_digest), HV_ROM_PTR(&hash_digest_obj)},
    {HV_ROM_QSTR(HV_QSTR_digest_size), HV_ROM_PTR(&hash_digest_size_obj)},
};
HV_DEFINE_CONST_DICT(hash_locals_dict, hash_locals_table);

}  // namespace

// With no make_new slot, the type cannot be called from Python to create a hash.
HV_DEFINE_CONST_OBJ_TYPE(hashlib_hash_type, HV_QSTR_Hash, TYPEFLAG_SPECIAL_ACCESSORS, locals_dict, &hash_locals_dict);
