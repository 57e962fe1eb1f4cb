# Known-answer vectors: FIPS-197 appendices B and C (one block, ECB) and SP 800-38A appendix F (the four
# blocks of its example message in ECB, CBC and CTR with each key size). Each message is encrypted and
# decrypted whole, a block per call (which continues one CBC chain or CTR counter across calls), and in place
# with the source as its own destination.
import aesio

h = bytes.fromhex
P = h("6bc1bee22e409f96e93d7e117393172a" "ae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52ef" "f69f2445df4f9b17ad2b417be66c3710")
K128 = h("2b7e151628aed2a6abf7158809cf4f3c")
K192 = h("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b")
K256 = h("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4")
CBC_IV = h("000102030405060708090a0b0c0d0e0f")
CTR_IV = h("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff")
FIPS_P = h("00112233445566778899aabbccddeeff")

VECTORS = [
    ("FIPS-197 B", aesio.MODE_ECB, K128, None, h("3243f6a8885a308d313198a2e0370734"),
     h("3925841d02dc09fbdc118597196a0b32")),
    ("FIPS-197 C.1", aesio.MODE_ECB, h("000102030405060708090a0b0c0d0e0f"), None, FIPS_P,
     h("69c4e0d86a7b0430d8cdb78070b4c55a")),
    ("FIPS-197 C.2", aesio.MODE_ECB, h("000102030405060708090a0b0c0d0e0f1011121314151617"), None, FIPS_P,
     h("dda97ca4864cdfe06eaf70a0ec0d7191")),
    ("FIPS-197 C.3", aesio.MODE_ECB, h("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"), None,
     FIPS_P, h("8ea2b7ca516745bfeafc49904b496089")),
    ("ECB-AES128", aesio.MODE_ECB, K128, None, P,
     h("3ad77bb40d7a3660a89ecaf32466ef97" "f5d3d58503b9699de785895a96fdbaaf"
       "43b1cd7f598ece23881b00e3ed030688" "7b0c785e27e8ad3f8223207104725dd4")),
    ("ECB-AES192", aesio.MODE_ECB, K192, None, P,
     h("bd334f1d6e45f25ff712a214571fa5cc" "974104846d0ad3ad7734ecb3ecee4eef"
       "ef7afd2270e2e60adce0ba2face6444e" "9a4b41ba738d6c72fb16691603c18e0e")),
    ("ECB-AES256", aesio.MODE_ECB, K256, None, P,
     h("f3eed1bdb5d2a03c064b5a7e3db181f8" "591ccb10d410ed26dc5ba74a31362870"
       "b6ed21b99ca6f4f9f153e7b1beafed1d" "23304b7a39f9f3ff067d8d8f9e24ecc7")),
    ("CBC-AES128", aesio.MODE_CBC, K128, CBC_IV, P,
     h("7649abac8119b246cee98e9b12e9197d" "5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e22229516" "3ff1caa1681fac09120eca307586e1a7")),
    ("CBC-AES192", aesio.MODE_CBC, K192, CBC_IV, P,
     h("4f021db243bc633d7178183a9fa071e8" "b4d9ada9ad7dedf4e5e738763f69145a"
       "571b242012fb7ae07fa9baac3df102e0" "08b0e27988598881d920a9e64f5615cd")),
    ("CBC-AES256", aesio.MODE_CBC, K256, CBC_IV, P,
     h("f58c4c04d6e5f1ba779eabfb5f7bfbd6" "9cfc4e967edb808d679f777bc6702c7d"
       "39f23369a9d9bacfa530e26304231461" "b2eb05e2c39be9fcda6c19078c6a9d1b")),
    ("CTR-AES128", aesio.MODE_CTR, K128, CTR_IV, P,
     h("874d6191b620e3261bef6864990db6ce" "9806f66b7970fdff8617187bb9fffdff"
       "5ae4df3edbd5d35e5b4f09020db03eab" "1e031dda2fbe03d1792170a0f3009cee")),
    ("CTR-AES192", aesio.MODE_CTR, K192, CTR_IV, P,
     h("1abc932417521ca24f2b0459fe7e6e0b" "090339ec0aa6faefd5ccc2c6f4ce8e94"
       "1e36b26bd1ebc670d1bd1d665620abf7" "4f78a7f6d29809585a97daec58c6b050")),
    ("CTR-AES256", aesio.MODE_CTR, K256, CTR_IV, P,
     h("601ec313775789a5b7a7f504bbf3d228" "f443e3ca4d62b59aca84e990cacaf5c5"
       "2b0930daa23de94ce87017ba2d84988d" "dfc9c58db67aada613c2dd08457941a6")),
]


def whole(mode, key, iv, data, decrypt):
    cipher = aesio.AES(key, mode, iv)
    out = bytearray(len(data))
    (cipher.decrypt_into if decrypt else cipher.encrypt_into)(data, out)
    return bytes(out)


def by_blocks(mode, key, iv, data, decrypt):
    # ECB takes one block per call, so every mode is also run block by block on one object.
    cipher = aesio.AES(key, mode, iv)
    out = bytearray()
    for i in range(0, len(data), 16):
        block = bytearray(16)
        (cipher.decrypt_into if decrypt else cipher.encrypt_into)(data[i:i + 16], block)
        out += block
    return bytes(out)


def in_place(mode, key, iv, data, decrypt):
    cipher = aesio.AES(key, mode, iv)
    buf = bytearray(data)
    for i in range(0, len(buf), 16):
        view = memoryview(buf)[i:i + 16] if mode == aesio.MODE_ECB else buf
        (cipher.decrypt_into if decrypt else cipher.encrypt_into)(view, view)
        if mode != aesio.MODE_ECB:
            break
    return bytes(buf)


for name, mode, key, iv, plain, cipher_text in VECTORS:
    results = []
    for way in (whole, by_blocks, in_place):
        if way is whole and mode == aesio.MODE_ECB and len(plain) > 16:
            continue
        results.append(way(mode, key, iv, plain, False) == cipher_text)
        results.append(way(mode, key, iv, cipher_text, True) == plain)
    print(name, all(results), len(results))
