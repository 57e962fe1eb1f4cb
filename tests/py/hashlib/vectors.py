# The example messages of FIPS 180-4 (the one-block "abc", the two-block 448-bit message, a million "a"s fed
# a thousand bytes at a time) and the empty message, for SHA-1 and SHA-256, with the published digests.
import hashlib

TWO_BLOCKS = b"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"
VECTORS = [
    ("sha1", b"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"),
    ("sha1", TWO_BLOCKS, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"),
    ("sha1", b"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"),
    ("sha256", b"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"),
    ("sha256", TWO_BLOCKS, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"),
    ("sha256", b"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"),
]
MILLION_A = {
    "sha1": "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
    "sha256": "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
}

for name, message, want in VECTORS:
    print(name, len(message), hashlib.new(name, message).digest().hex() == want)
    h = hashlib.new(name)
    for i in range(len(message)):
        h.update(message[i:i + 1])
    print(name, len(message), "bytewise", h.digest().hex() == want)

thousand = b"a" * 1000
for name, want in MILLION_A.items():
    h = hashlib.new(name)
    for _ in range(1000):
        h.update(thousand)
    print(name, "million a", h.digest().hex() == want)
