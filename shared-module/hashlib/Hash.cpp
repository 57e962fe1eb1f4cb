// SHA-1 and SHA-256 through the PSA Crypto hash interface of mbedTLS.
#include "shared-module/hashlib/Hash.h"

#include "py/hv_errno.h"
#include "py/runtime.h"

namespace {

static_assert(PSA_ALG_SHA_1 == 0x02000005 && PSA_ALG_SHA_256 == 0x02000009, "the PSA hash identifiers");

// A status other than success after a successful setup means the library's state is broken (the built-in
// drivers fail only on misuse); the caller sees an OSError rather than a wrong digest.
void check(psa_status_t status) {
    if (status != PSA_SUCCESS) {
        hv_raise_OSError(HV_EIO);
    }
}

}  // namespace

bool shared_module_hashlib_hash_setup(hashlib_hash_obj_t *self, psa_algorithm_t alg) {
    self->hash_object = PSA_HASH_OPERATION_INIT;
    self->hash_alg = alg;
    return psa_hash_setup(&self->hash_object, alg) == PSA_SUCCESS;
}

void shared_module_hashlib_hash_update(hashlib_hash_obj_t *self, const uint8_t *data, size_t len) {
    check(psa_hash_update(&self->hash_object, data, len));
}

void shared_module_hashlib_hash_digest(hashlib_hash_obj_t *self, uint8_t *out, size_t out_size) {
    // Finishing ends an operation, so a clone is finished and the original keeps accepting data.
    psa_hash_operation_t clone = PSA_HASH_OPERATION_INIT;
    check(psa_hash_clone(&self->hash_object, &clone));
    size_t len = 0;
    psa_status_t status = psa_hash_finish(&clone, out, out_size, &len);
    if (status != PSA_SUCCESS) {
        psa_hash_abort(&clone);
    }
    check(status);
}

size_t shared_module_hashlib_hash_get_digest_size(const hashlib_hash_obj_t *self) {
    return (self->hash_alg & 0xFF) == 0x05 ? 20 : 32;
}
