# bytearray and memoryview: construction, printing, mutation through slices and views, growth, searching,
# comparisons with bytes and the buffers they share.
print(bytearray(), bytearray(3), bytearray(b'a"b'), bytearray("h\xe9", "utf-8"))
print(bytearray([1, 2, 255]), bytearray(range(3)), bytearray(bytearray(b"xy")), bytearray(memoryview(b"mv")))

b = bytearray(b"abc")
b[0:1] = b"xyz"
print(b)
b[1:4] = b""
print(b, len(b))
b[0] = 65
b[-1] = 66
print(b, b[0], b[-1], b[1:])
b.append(33)
b.extend(b"??")
b.extend([1, 2])
print(b)
b += b"+"
print(b, b + b"!", b * 2)
b[len(b):] = bytearray(b"end")
print(b)

print(b"b" in bytearray(b"abc"), b"bd" in bytearray(b"abc"), b"" in bytearray(b"x"), bytearray(b"ab") == b"ab",
      bytearray(b"ab") == bytearray(b"ab"), bytearray(b"ab") != b"ab", bytearray(b"a") < b"b", bytearray(b"b") >= b"b")

ba = bytearray(4)
m = memoryview(ba)
m[1:3] = b"ab"
print(ba, len(m), m[1], list(m))
m[0] = 255
print(ba)
m2 = m[2:]
m2[0] = 67
print(ba, len(m2), m2[0], list(m2), list(m2[1:]))
ba[3] = 68
print(list(m2))

words = memoryview(bytearray(8)).cast("i")
words[0] = -1
words[1] = 2**31 - 1
print(len(words), list(words), words.hex())
halves = memoryview(bytearray(b"\x01\x00\x02\x00\x03\x00\x04\x00")).cast("H")
print(list(halves), list(halves[1:3]), list(halves[1:3].cast("B")), bytes(halves[2:]))
print(bytearray(memoryview(b"xy")), bytes(memoryview(bytearray(b"abc"))[1:]))
print(memoryview(b"abc").hex(), memoryview(b"") .hex(), len(memoryview(b"abcd")))
# The byte-string methods come with the same table as append and extend.
print(bytearray(b"hello").decode(), bytearray(b"hello").find(b"l"), bytearray(b"ab").hex(), b"ab" + bytearray(b"c"))
