# array.array: construction from each kind of initializer, element types and their ranges, printing,
# indexing, slices, growth and the operators that behave as in CPython.
from array import array

for code, init in [("b", [-128, 0, 127]), ("B", [0, 255]), ("h", [-32768, 32767]), ("H", [65535]),
                   ("i", [-2**31, 2**31 - 1]), ("I", [0, 2**32 - 1]), ("l", [-5]), ("L", [7]),
                   ("q", [-2**63, 2**63 - 1]), ("Q", [2**64 - 1]), ("f", [1.5, -0.25]), ("d", [0.5])]:
    a = array(code, init)
    print(code, a, len(a), list(a), a[0], a[-1])

print(array("i"), array("i", []), array("h", b"\x01\x00\xff\xff"), array("B", bytearray(b"ab")))
print(array("i", range(4)), array("i", (x * x for x in range(4))), array("b", "ab".encode()))

a = array("i")
for i in range(9):
    a.append(i)
print(a, len(a))
a.extend([9, 10])
a.extend(array("i", [11]))
a.extend(a)
print(len(a), a[11], a[12], a[-1])

a = array("h", [1, 2, 3, 4, 5])
print(a[1:3], a[:], a[3:], a[-2:], a[4:1], a[10:])
a[0] = -7
a[-1] = 9
print(a)
a[1:3] = array("h", [20, 30, 40])
print(a)
a[0:4] = array("h")
print(a)
a[len(a):] = array("h", [1, 2])
print(a)

b = array("H", [1, 2])
print(b + array("H", [3]), b * 3, b * 0)
b += array("H", [7])
print(b)
b *= 2
print(b)
b *= 0
print(b, len(b), bool(b), bool(array("b", [0])))
print(array("i", [1, 2]) == array("i", [1, 2]), array("i", [1]) == array("i", [2]), array("B", [1]) < array("B", [2]))
print(array("i", [1]) == array("I", [1]), array("i", [1]) != array("i", [1]))
print(sum(array("i", [1, 2, 3])), [x for x in array("f", [0.5, 1.5])])
