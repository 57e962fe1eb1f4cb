# Sizes computed from counts that do not fit a signed 32-bit integer raise OverflowError "small int overflow"
# before anything is allocated or written, and the board keeps running. CPython reports the struct cases as
# struct.error "total struct size too long" and tries to allocate the repetitions (MemoryError); this board
# answers every such size the same way.
import array
import struct
import sys

buf = bytearray(8)


def repeat_in_place(seq, n):
    seq *= n
    return seq


cases = [
    ("calcsize", lambda: struct.calcsize("1073741824i")),
    ("calcsize aligned", lambda: struct.calcsize("b536870912q")),
    ("calcsize of items summed", lambda: struct.calcsize("2147483647s1s")),
    ("calcsize count digits", lambda: struct.calcsize("99999999999i")),
    ("pack", lambda: struct.pack("1073741824i")),
    ("unpack", lambda: struct.unpack("1073741824i", b"")),
    ("unpack_from", lambda: struct.unpack_from("4294967296B", buf)),
    ("pack_into", lambda: struct.pack_into("1073741825i", buf, 0, 1)),
    ("tuple", lambda: (0, 1, 2, 3) * 268435456),
    ("tuple maxsize", lambda: (1,) * sys.maxsize),
    ("list", lambda: [0, 1] * 1073741824),
    ("list maxsize", lambda: [None] * sys.maxsize),
    ("str", lambda: "ab" * 1073741824),
    ("bytes", lambda: b"abc" * 1073741824),
    ("bytearray", lambda: bytearray(b"ab") * 1073741824),
    ("array", lambda: array.array("i", [1]) * 536870912),
    ("array in place", lambda: repeat_in_place(array.array("h", [1, 2]), 536870912)),
    ("list in place", lambda: repeat_in_place([1], sys.maxsize)),
]
for name, fun in cases:
    try:
        fun()
        print(name, "no error")
    except OverflowError as e:
        print(name, "OverflowError:", e)
    except MemoryError as e:
        print(name, "MemoryError:", e)



# Starred arguments whose reported length the Python stack can't hold (CPython would try to allocate them).
def count(*args, **kwargs):
    return len(args)


for name, fun in [
    ("star call", lambda: count(*range(1 << 30))),
    ("two star calls", lambda: count(*range(1 << 29), *range(1 << 29))),
    ("star method call", lambda: "{}".format(*range(1 << 30))),
]:
    try:
        fun()
        print(name, "no error")
    except RuntimeError as e:
        print(name, "RuntimeError:", e)
print(count(*range(10), *[1, 2], **{"k": 1}))

# Sizes that fit still work.
print(struct.calcsize("b2q"), struct.calcsize("<b2q"), struct.calcsize("0i"))
print(len((1, 2) * 1000), len("ab" * 1000), len(array.array("h", [1]) * 1000))
print("still running")
