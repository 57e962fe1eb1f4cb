# zlib.decompress: what it answers, the buffers it reads, its arguments and their checks. The streams were
# made by the host CPython's zlib and gzip modules from b"hello board" * 3.
import zlib

Z = bytes.fromhex("789ccb48cdc9c95748ca4f2c4ac9c0ca0400d82d0cb5")
G = bytes.fromhex("1f8b0800000000000203cb48cdc9c95748ca4f2c4ac9c0ca04004278c01d21000000")
R = bytes.fromhex("cb48cdc9c95748ca4f2c4ac9c0ca0400")
WANT = b"hello board" * 3

out = zlib.decompress(Z)
print(type(out).__name__, out == WANT)
out.extend(b"!")  # the answer owns its buffer and grows like any bytearray
out[0] = ord("H")
print(out[:6], out[-2:], len(out))
print(zlib.decompress(bytearray(Z)) == WANT, zlib.decompress(memoryview(Z)) == WANT)
print(zlib.decompress(memoryview(b"xx" + Z)[2:]) == WANT)
print(zlib.decompress(G, 31) == WANT, zlib.decompress(G, wbits=16) == WANT, zlib.decompress(R, -15) == WANT)
print(zlib.decompress(Z, 15) == WANT, zlib.decompress(Z, wbits=9) == WANT)


def attempt(what, f):
    try:
        f()
        print(what, "returned")
    except Exception as e:
        print(what, type(e).__name__)


attempt("int data", lambda: zlib.decompress(12))
attempt("data by keyword", lambda: zlib.decompress(data=Z))
attempt("no data", lambda: zlib.decompress())
attempt("wbits str", lambda: zlib.decompress(Z, "15"))
attempt("three arguments", lambda: zlib.decompress(Z, 0, 5))
attempt("unknown keyword", lambda: zlib.decompress(Z, bufsize=5))
