// The AES block cipher (128, 192 and 256-bit keys) and its ECB, CBC and CTR modes, working in place.
#pragma once

#include <stddef.h>
#include <stdint.h>

inline constexpr size_t AES_BLOCKLEN = 16;
inline constexpr size_t AES_MAX_KEYLEN = 32;
// Round keys of the longest key: 15 round keys (14 rounds and the initial one) of 16 bytes.
inline constexpr size_t AES_MAX_KEYEXPSIZE = 240;

typedef struct AES_ctx {
    uint8_t RoundKey[AES_MAX_KEYEXPSIZE];
    uint8_t Iv[AES_BLOCKLEN];  // CBC: the chaining value; CTR: the next counter block
    uint8_t KeyLength;         // 16, 24 or 32
    uint8_t Nr;                // rounds: 10, 12 or 14
    uint8_t Nk;                // key words: 4, 6 or 8
} AES_ctx;

// Expands `key` (16, 24 or 32 bytes) into `ctx` and sets its Iv (zero when `iv` is null).
void AES_init_ctx_iv(AES_ctx *ctx, const uint8_t *key, size_t key_len, const uint8_t *iv);

// One block.
void AES_ECB_encrypt(const AES_ctx *ctx, uint8_t *block);
void AES_ECB_decrypt(const AES_ctx *ctx, uint8_t *block);
// `len` a multiple of 16; Iv ends as the last ciphertext block, so consecutive calls continue one chain.
void AES_CBC_encrypt_buffer(AES_ctx *ctx, uint8_t *buf, size_t len);
void AES_CBC_decrypt_buffer(AES_ctx *ctx, uint8_t *buf, size_t len);
// Any length: each 16 bytes take the encrypted Iv as keystream, then Iv counts up as a 128-bit big-endian
// number. A call starts with a fresh keystream block; the unused rest of a partial last block is dropped.
void AES_CTR_xcrypt_buffer(AES_ctx *ctx, uint8_t *buf, size_t len);
