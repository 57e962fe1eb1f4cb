// The hashlib module: hashlib.new("sha1" or "sha256", data=None) answers a running digest.
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "shared-bindings/hashlib/Hash.h"
#include "shared-module/hashlib/Hash.h"

namespace {

// The algorithm a name selects; names are exact and lower case.
psa_algorithm_t algorithm_of(hv_obj_t name) {
    // A name that is not a str skips both comparisons and ends in the same ValueError as an
    // unknown string, so callers see one error for both cases.
    if (hv_obj_is_str(name)) {
        size_t len;
        const char *text = hv_obj_str_get_data(name, &len);
        // The length is compared first, so memcmp reads exactly the bytes the string has and a
        // prefix cannot match: "sha1x" has length 5 and fits neither branch.
        if (len == 4 && memcmp(text, "sha1", 4) == 0) {
            return PSA_ALG_SHA_1;
        }
        if (len == 6 && memcmp(text, "sha256", 6) == 0) {
            return PSA_ALG_SHA_256;
        }
    }
    hv_raise_ValueError(HV_ERROR_TEXT("Unsupported hash algorithm"));
}

hv_obj_t hashlib_new(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_name, ARG_data };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_name, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_data, HV_ARG_OBJ, {.u_obj = hv_const_none}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args, pos_args, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    psa_algorithm_t alg = algorithm_of(args[ARG_name].u_obj);
    hashlib_hash_obj_t *self = hv_obj_malloc(hashlib_hash_obj_t, &hashlib_hash_type);
    // Setup can still refuse an algorithm whose name was accepted above. It reports that by
    // returning false, and the caller gets the same message as for an unknown name.
    if (!shared_module_hashlib_hash_setup(self, alg)) {
        hv_raise_ValueError(HV_ERROR_TEXT("Unsupported hash algorithm"));
    }
    hv_obj_t hash = HV_OBJ_FROM_PTR(self);
    // None means that nothing is fed yet. Any other object, an empty buffer included, goes through
    // the same feed function that serves later additions.
    if (args[ARG_data].u_obj != hv_const_none) {
        hashlib_hash_feed(hash, args[ARG_data].u_obj);
    }
    return hash;
}
HV_DEFINE_CONST_FUN_OBJ_KW(hashlib_new_obj, 0, hashlib_new);

const hv_rom_map_elem_t hashlib_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_hashlib)},
    {HV_ROM_QSTR(HV_QSTR_new), HV_ROM_PTR(&hashlib_new_obj)},
};
HV_DEFINE_CONST_DICT(hashlib_module_globals, hashlib_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_hashlib, hashlib_module_globals);
HV_REGISTER_MODULE(hashlib, hv_module_hashlib);
