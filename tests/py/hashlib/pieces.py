# Large inputs fed in pieces (gen_hash_pieces writes this file); the expected digests are the host
# CPython's hashlib's of the same bytes.
import hashlib

def lcg(n, seed):
    out = bytearray(n)
    x = seed
    for i in range(n):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out[i] = x >> 23
    return out


DATA = lcg(50001, 7)
PIECES = [
    [1] * 200 + [50001],
    [55, 56, 57, 63, 64, 65, 119, 120, 128, 4096],
    [1000],
    [50001],
    [0, 3, 0, 64, 0, 4095],
]


def digest_in_pieces(name, pieces):
    h = hashlib.new(name)
    pos = 0
    i = 0
    while pos < len(DATA):
        n = pieces[i % len(pieces)]
        h.update(memoryview(DATA)[pos:pos + n])
        pos += n
        i += 1
    return h.digest().hex()


for name in ("sha1", "sha256"):
    for k, pieces in enumerate(PIECES):
        print(name, k, digest_in_pieces(name, pieces))
