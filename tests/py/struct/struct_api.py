# struct: sizes, pack_into and unpack_from with offsets, and every error with its message.
import struct


def attempt(label, f):
    try:
        print(label, f())
    except Exception as e:
        print(label, type(e).__name__, e)


print(struct.calcsize("@bi"), struct.calcsize("<bi"), struct.calcsize("@bq"), struct.calcsize("3s2x"),
      struct.calcsize("@hbi"), struct.calcsize(">10s"), struct.calcsize(""))
print(struct.pack("<hx2s", 1, b"abc"), struct.pack(">I", 1), struct.pack("<e", 1.0), struct.pack("!h", -2))
print(struct.unpack("<2h", b"\x01\x00\xff\xff"), struct.unpack("3s", b"abc"), struct.unpack("<bxh", b"\x01\x00\x02\x00"))
print(struct.unpack_from("<h", b"\x00\x01\x02", -2), struct.unpack_from("<h", b"\x00\x01\x02", 1),
      struct.unpack_from(buffer=b"\x00\x01", format=">h"), struct.unpack_from("B", b"xyz", offset=2))
print(struct.unpack("<h", b"\x01\x00", "ignored"))

buf = bytearray(8)
struct.pack_into("<hi", buf, 1, -1, 0x01020304)
print(buf)
struct.pack_into(">h", buf, -2, 0x4142)
print(buf)
struct.pack_into("3s", buf, 0, b"\xaa")
print(buf)
view = memoryview(buf)
struct.pack_into("<H", view[4:], 0, 0xBEEF)
print(buf)

# Half floats: the largest, rounding into infinity, rounding up across the mantissa, underflow to zero.
for v in [65504.0, 65520.0, 1e6, -1e6, 1.9999, 1e-10, -1e-10, float("nan")]:
    print(v if v == v else "nan", struct.pack(">e", v).hex())
print(struct.unpack(">e", b"\x7c\x00"), struct.unpack(">e", b"\xfc\x00"), struct.unpack(">e", b"\x80\x00"),
      struct.unpack(">e", b"\x7e\x00")[0] != struct.unpack(">e", b"\x7e\x00")[0])

cases = [
    ("values 1", lambda: struct.pack("<h", 1, 2)),
    ("values 3", lambda: struct.pack("<hhh", 1)),
    ("values s", lambda: struct.pack("2s")),
    ("B 256", lambda: struct.pack("B", 256)),
    ("b -129", lambda: struct.pack("b", -129)),
    ("H -1", lambda: struct.pack("<H", -1)),
    ("i 2**31", lambda: struct.pack("<i", 2**31)),
    ("I 2**32", lambda: struct.pack("<I", 2**32)),
    ("q 2**63", lambda: struct.pack("<q", 2**63)),
    ("Q -1", lambda: struct.pack("<Q", -1)),
    ("i str", lambda: struct.pack("<i", "x")),
    ("s int", lambda: struct.pack("s", 1)),
    ("code z", lambda: struct.pack("z", 1)),
    ("code in calcsize", lambda: struct.calcsize("<3y")),
    ("count without code", lambda: struct.calcsize("3")),
    ("unpack short", lambda: struct.unpack("<h", b"\x00")),
    ("unpack long", lambda: struct.unpack("<h", b"\x00\x00\x00")),
    ("unpack_from short", lambda: struct.unpack_from("<i", b"\x00\x00", 0)),
    ("unpack_from offset", lambda: struct.unpack_from("<h", b"\x00\x00", 1)),
    ("unpack_from negative", lambda: struct.unpack_from("<h", b"\x00\x00", -3)),
    ("unpack_from past end", lambda: struct.unpack_from("<h", b"\x00\x00", 5)),
    ("pack_into short", lambda: struct.pack_into("<i", bytearray(3), 0, 1)),
    ("pack_into offset", lambda: struct.pack_into("<h", bytearray(3), 2, 1)),
    ("pack_into negative", lambda: struct.pack_into("<h", bytearray(3), -4, 1)),
    ("pack_into bytes", lambda: struct.pack_into("<h", b"\x00\x00", 0, 1)),
    ("pack_into args", lambda: struct.pack_into("<h", bytearray(2))),
]
for label, f in cases:
    attempt(label, f)
# A failed pack_into leaves the values before the failure written.
buf = bytearray(4)
attempt("partial", lambda: struct.pack_into("<bbH", buf, 0, 1, 2, -1))
print(buf)
