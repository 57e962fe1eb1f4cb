// aesio.AES over the cipher: the mode picks the block operation.
#include "shared-module/aesio/AES.h"

void aesio_aes_rekey(aesio_aes_obj_t *self, const uint8_t *key, size_t key_len, const uint8_t *iv) {
    AES_init_ctx_iv(&self->ctx, key, key_len, iv);
}

void aesio_aes_set_mode(aesio_aes_obj_t *self, aesio_mode_t mode) { self->mode = mode; }

void aesio_aes_encrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len) {
    switch (self->mode) {
        case aesio_mode_t::ECB:
            AES_ECB_encrypt(&self->ctx, buf);
            break;
        case aesio_mode_t::CBC:
            AES_CBC_encrypt_buffer(&self->ctx, buf, len);
            break;
        case aesio_mode_t::CTR:
            AES_CTR_xcrypt_buffer(&self->ctx, buf, len);
            break;
    }
}

void aesio_aes_decrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len) {
    switch (self->mode) {
        case aesio_mode_t::ECB:
            AES_ECB_decrypt(&self->ctx, buf);
            break;
        case aesio_mode_t::CBC:
            AES_CBC_decrypt_buffer(&self->ctx, buf, len);
            break;
        case aesio_mode_t::CTR:
            AES_CTR_xcrypt_buffer(&self->ctx, buf, len);
            break;
    }
}
