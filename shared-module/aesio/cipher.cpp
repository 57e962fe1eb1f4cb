// AES as FIPS-197 defines it, on the byte-oriented state (byte 4c + r is row r of column c), with the
// S-boxes and the multiplication tables of the inverse mix built at compile time from the field arithmetic.
#include "shared-module/aesio/cipher.h"

#include <string.h>

namespace {

// Multiplication by x in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
constexpr uint8_t xtime(uint8_t a) { return (uint8_t)((a << 1) ^ ((a >> 7) * 0x1b)); }

constexpr uint8_t gf_mul(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    while (b != 0) {
        if (b & 1) {
            product ^= a;
        }
        a = xtime(a);
        b >>= 1;
    }
    return product;
}

constexpr uint8_t rotl8(uint8_t b, int n) { return (uint8_t)((b << n) | (b >> (8 - n))); }

struct tables_t {
    uint8_t sbox[256];
    uint8_t inv_sbox[256];
    uint8_t mul9[256], mul11[256], mul13[256], mul14[256];
};

// The S-box is the multiplicative inverse (0 for 0) followed by the affine map.
constexpr tables_t make_tables() {
    tables_t t{};
    // Inverses through a generator: 3^i runs over every non-zero element, and 3^-i = 3^(255-i).
    uint8_t power[255] = {};
    uint8_t log[256] = {};
    uint8_t p = 1;
    for (int i = 0; i < 255; i++) {
        power[i] = p;
        log[p] = (uint8_t)i;
        p = gf_mul(p, 3);
    }
    for (int x = 0; x < 256; x++) {
        uint8_t inv = x == 0 ? 0 : power[(255 - log[x]) % 255];
        uint8_t s = (uint8_t)(inv ^ rotl8(inv, 1) ^ rotl8(inv, 2) ^ rotl8(inv, 3) ^ rotl8(inv, 4) ^ 0x63);
        t.sbox[x] = s;
        t.inv_sbox[s] = (uint8_t)x;
        t.mul9[x] = gf_mul((uint8_t)x, 9);
        t.mul11[x] = gf_mul((uint8_t)x, 11);
        t.mul13[x] = gf_mul((uint8_t)x, 13);
        t.mul14[x] = gf_mul((uint8_t)x, 14);
    }
    return t;
}

constexpr tables_t T = make_tables();
static_assert(T.sbox[0x00] == 0x63 && T.sbox[0x01] == 0x7c && T.sbox[0x53] == 0xed && T.sbox[0xff] == 0x16,
    "the S-box of the standard");
static_assert(T.inv_sbox[0x63] == 0x00 && T.inv_sbox[0x16] == 0xff, "the inverse S-box");

void add_round_key(uint8_t *state, const uint8_t *round_key) {
    for (size_t i = 0; i < AES_BLOCKLEN; i++) {
        state[i] ^= round_key[i];
    }
}

// SubBytes and ShiftRows in one pass: row r moves left by r columns.
void sub_shift(uint8_t *s) {
    uint8_t t[AES_BLOCKLEN];
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            t[4 * c + r] = T.sbox[s[4 * ((c + r) & 3) + r]];
        }
    }
    memcpy(s, t, AES_BLOCKLEN);
}

// InvShiftRows and InvSubBytes: row r moves right by r columns.
void inv_shift_sub(uint8_t *s) {
    uint8_t t[AES_BLOCKLEN];
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            t[4 * ((c + r) & 3) + r] = T.inv_sbox[s[4 * c + r]];
        }
    }
    memcpy(s, t, AES_BLOCKLEN);
}

void mix_columns(uint8_t *s) {
    for (int c = 0; c < 4; c++) {
        uint8_t *col = s + 4 * c;
        uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        uint8_t all = (uint8_t)(a0 ^ a1 ^ a2 ^ a3);
        // 2a ^ 3b ^ c ^ d = a ^ all ^ 2(a ^ b), and so on round the column.
        col[0] = (uint8_t)(a0 ^ all ^ xtime((uint8_t)(a0 ^ a1)));
        col[1] = (uint8_t)(a1 ^ all ^ xtime((uint8_t)(a1 ^ a2)));
        col[2] = (uint8_t)(a2 ^ all ^ xtime((uint8_t)(a2 ^ a3)));
        col[3] = (uint8_t)(a3 ^ all ^ xtime((uint8_t)(a3 ^ a0)));
    }
}

void inv_mix_columns(uint8_t *s) {
    for (int c = 0; c < 4; c++) {
        uint8_t *col = s + 4 * c;
        uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        col[0] = (uint8_t)(T.mul14[a0] ^ T.mul11[a1] ^ T.mul13[a2] ^ T.mul9[a3]);
        col[1] = (uint8_t)(T.mul9[a0] ^ T.mul14[a1] ^ T.mul11[a2] ^ T.mul13[a3]);
        col[2] = (uint8_t)(T.mul13[a0] ^ T.mul9[a1] ^ T.mul14[a2] ^ T.mul11[a3]);
        col[3] = (uint8_t)(T.mul11[a0] ^ T.mul13[a1] ^ T.mul9[a2] ^ T.mul14[a3]);
    }
}

void xor_block(uint8_t *dst, const uint8_t *src) {
    for (size_t i = 0; i < AES_BLOCKLEN; i++) {
        dst[i] ^= src[i];
    }
}

}  // namespace

void AES_init_ctx_iv(AES_ctx *ctx, const uint8_t *key, size_t key_len, const uint8_t *iv) {
    memset(ctx, 0, sizeof(*ctx));
    ctx->KeyLength = (uint8_t)key_len;
    ctx->Nk = (uint8_t)(key_len / 4);
    ctx->Nr = (uint8_t)(ctx->Nk + 6);
    memcpy(ctx->RoundKey, key, key_len);
    // Words Nk .. 4(Nr + 1) - 1 of the schedule, each the word Nk before it XORed with the previous word,
    // which every Nk words is rotated, substituted and given the round constant, and for 256-bit keys also
    // substituted halfway.
    size_t words = 4 * ((size_t)ctx->Nr + 1);
    uint8_t rcon = 1;
    for (size_t i = ctx->Nk; i < words; i++) {
        uint8_t w[4];
        memcpy(w, ctx->RoundKey + 4 * (i - 1), 4);
        if (i % ctx->Nk == 0) {
            uint8_t first = w[0];
            w[0] = (uint8_t)(T.sbox[w[1]] ^ rcon);
            w[1] = T.sbox[w[2]];
            w[2] = T.sbox[w[3]];
            w[3] = T.sbox[first];
            rcon = xtime(rcon);
        } else if (ctx->Nk > 6 && i % ctx->Nk == 4) {
            for (uint8_t &b : w) {
                b = T.sbox[b];
            }
        }
        for (int j = 0; j < 4; j++) {
            ctx->RoundKey[4 * i + j] = (uint8_t)(ctx->RoundKey[4 * (i - ctx->Nk) + j] ^ w[j]);
        }
    }
    if (iv != nullptr) {
        memcpy(ctx->Iv, iv, AES_BLOCKLEN);
    }
}

void AES_ECB_encrypt(const AES_ctx *ctx, uint8_t *block) {
    add_round_key(block, ctx->RoundKey);
    for (int round = 1; round < ctx->Nr; round++) {
        sub_shift(block);
        mix_columns(block);
        add_round_key(block, ctx->RoundKey + AES_BLOCKLEN * round);
    }
    sub_shift(block);
    add_round_key(block, ctx->RoundKey + AES_BLOCKLEN * ctx->Nr);
}

void AES_ECB_decrypt(const AES_ctx *ctx, uint8_t *block) {
    add_round_key(block, ctx->RoundKey + AES_BLOCKLEN * ctx->Nr);
    for (int round = ctx->Nr - 1; round > 0; round--) {
        inv_shift_sub(block);
        add_round_key(block, ctx->RoundKey + AES_BLOCKLEN * round);
        inv_mix_columns(block);
    }
    inv_shift_sub(block);
    add_round_key(block, ctx->RoundKey);
}

void AES_CBC_encrypt_buffer(AES_ctx *ctx, uint8_t *buf, size_t len) {
    for (size_t i = 0; i + AES_BLOCKLEN <= len; i += AES_BLOCKLEN) {
        xor_block(buf + i, ctx->Iv);
        AES_ECB_encrypt(ctx, buf + i);
        memcpy(ctx->Iv, buf + i, AES_BLOCKLEN);
    }
}

void AES_CBC_decrypt_buffer(AES_ctx *ctx, uint8_t *buf, size_t len) {
    uint8_t cipher[AES_BLOCKLEN];
    for (size_t i = 0; i + AES_BLOCKLEN <= len; i += AES_BLOCKLEN) {
        memcpy(cipher, buf + i, AES_BLOCKLEN);
        AES_ECB_decrypt(ctx, buf + i);
        xor_block(buf + i, ctx->Iv);
        memcpy(ctx->Iv, cipher, AES_BLOCKLEN);
    }
}

void AES_CTR_xcrypt_buffer(AES_ctx *ctx, uint8_t *buf, size_t len) {
    uint8_t keystream[AES_BLOCKLEN];
    for (size_t i = 0; i < len; i += AES_BLOCKLEN) {
        memcpy(keystream, ctx->Iv, AES_BLOCKLEN);
        AES_ECB_encrypt(ctx, keystream);
        for (int b = (int)AES_BLOCKLEN - 1; b >= 0 && ++ctx->Iv[b] == 0; b--) {
        }
        size_t n = len - i < AES_BLOCKLEN ? len - i : AES_BLOCKLEN;
        for (size_t j = 0; j < n; j++) {
            buf[i + j] ^= keystream[j];
        }
    }
}
