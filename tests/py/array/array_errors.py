# Errors of arrays, bytearrays and memoryviews with their messages, and the behaviours of this system that
# differ from CPython (comparisons, containment, slices with steps).
from array import array


def attempt(label, f):
    try:
        print(label, f())
    except Exception as e:
        print(label, type(e).__name__, e)


def store(obj, index, value):
    obj[index] = value


cases = [
    ("typecode z", lambda: array("z")),
    ("typecode x", lambda: array("x")),
    ("typecode e", lambda: array("e", [1])),
    ("B 256", lambda: array("B", [256])),
    ("B -1", lambda: array("B", [-1])),
    ("b -129", lambda: array("b", [-129])),
    ("b -128", lambda: array("b", [-128])),
    ("h 32768", lambda: array("h", [32768])),
    ("H 65536", lambda: array("H", [65536])),
    ("i 2**31", lambda: array("i", [2**31])),
    ("I -1", lambda: array("I", [-1])),
    ("I 2**32", lambda: array("I", [2**32])),
    ("q 2**63", lambda: array("q", [2**63])),
    ("q -2**63", lambda: array("q", [-2**63])),
    ("Q 2**64", lambda: array("Q", [2**64])),
    ("i str", lambda: array("i", ["a"])),
    ("bytes not multiple", lambda: array("h", b"\x01\x02\x03")),
    ("bytearray str", lambda: bytearray("text")),
    ("bytearray 3, x", lambda: bytearray(3, "x")),
    ("memoryview int", lambda: memoryview(1)),
    ("step slice", lambda: array("i", [1, 2, 3])[::2]),
    ("step store", lambda: store(bytearray(4), slice(0, 4, 2), b"ab")),
    ("index", lambda: array("i", [1])[1]),
    ("bytearray index", lambda: bytearray(1)[-2]),
    ("slice incompatible", lambda: store(array("h", [1, 2]), slice(0, 1), array("i", [5]))),
    ("slice bytes wide", lambda: store(array("h", [1, 2]), slice(0, 1), b"ab")),
    ("slice list", lambda: store(array("h", [1, 2]), slice(0, 1), [5])),
    ("view length", lambda: store(memoryview(bytearray(4)), slice(0, 2), b"abc")),
    ("readonly view", lambda: store(memoryview(b"ab"), 0, 1)),
    ("readonly view slice", lambda: store(memoryview(b"ab"), slice(0, 1), b"x")),
    ("cast q", lambda: memoryview(bytearray(4)).cast("q")),
    ("cast bad", lambda: memoryview(bytearray(4)).cast("z")),
    ("cast offset", lambda: memoryview(bytearray(8))[1:5].cast("i")),
    ("cast aligned offset", lambda: list(memoryview(bytearray(b"\x01\x00\x02\x00\x03\x00"))[2:].cast("h"))),
    ("lt signed", lambda: array("i", [1]) < array("i", [2])),
    ("eq float", lambda: array("f", [1]) == array("f", [1])),
    ("eq mixed", lambda: array("i", [1]) == array("h", [1])),
    ("eq list", lambda: array("i", [1]) == [1]),
    ("in int", lambda: 1 in bytearray(b"\x01")),
    ("in float", lambda: 1.0 in array("f", [1])),
    ("in buffer array", lambda: b"\x01" in array("B", [1])),
    ("view add", lambda: memoryview(b"a") + b"b"),
]
for label, f in cases:
    attempt(label, f)

# repr quoting follows bytes literals; a copied bytearray does not share storage.
print(bytearray(b"a'"), bytearray(b"'\""), array("i", [1]).append(2))
original = bytearray(b"abc")
copy = bytearray(original)
copy[0] = 0
print(original, copy)
# Appending 9 items to an empty array grows it twice; the values stay in place.
a = array("q")
for i in range(9):
    a.append(-i)
print(a)
try:
    del a[0]
except TypeError as e:
    print("TypeError", e)
