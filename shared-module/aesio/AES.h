// aesio.AES objects: a cipher context, its mode and the counter argument it was made with.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"
#include "shared-module/aesio/cipher.h"

enum class aesio_mode_t : uint8_t {
    ECB = 1,
    CBC = 2,
    CTR = 6,
};

typedef struct aesio_aes_obj_t {
    hv_obj_base_t base;
    AES_ctx ctx;
    aesio_mode_t mode;
    hv_obj_t counter;  // kept as given; the counter block is the IV
} aesio_aes_obj_t;

// Replaces the key (16, 24 or 32 bytes, checked by the caller) and the IV (zero when null).
void aesio_aes_rekey(aesio_aes_obj_t *self, const uint8_t *key, size_t key_len, const uint8_t *iv);
void aesio_aes_set_mode(aesio_aes_obj_t *self, aesio_mode_t mode);
// Transforms `buf` in place in the object's mode; the length fits the mode (checked by the caller).
void aesio_aes_encrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len);
void aesio_aes_decrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len);
