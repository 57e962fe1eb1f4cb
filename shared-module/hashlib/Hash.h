// A running SHA-1 or SHA-256 digest: a PSA Crypto hash operation and its algorithm.
#pragma once

#include <psa/crypto.h>
#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

// The operation holds no pointers and owns nothing outside the record, so the record needs no finaliser.
typedef struct hashlib_hash_obj_t {
    hv_obj_base_t base;
    psa_hash_operation_t hash_object;
    psa_algorithm_t hash_alg;  // PSA_ALG_SHA_1 or PSA_ALG_SHA_256
} hashlib_hash_obj_t;

inline constexpr size_t HASHLIB_MAX_DIGEST_SIZE = 32;

// Starts the operation of `alg` in `self`; false when the library refuses the algorithm.
bool shared_module_hashlib_hash_setup(hashlib_hash_obj_t *self, psa_algorithm_t alg);
void shared_module_hashlib_hash_update(hashlib_hash_obj_t *self, const uint8_t *data, size_t len);
// The digest of everything fed so far (digest_size bytes into `out`), leaving the operation running.
void shared_module_hashlib_hash_digest(hashlib_hash_obj_t *self, uint8_t *out, size_t out_size);
// 20 for SHA-1, 32 for SHA-256: the algorithm identifier's low byte names the hash (5 or 9).
size_t shared_module_hashlib_hash_get_digest_size(const hashlib_hash_obj_t *self);
