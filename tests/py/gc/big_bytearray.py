# Objects larger than 64 KiB on the board's default arena: the heap grows by an area large enough.
b = bytearray(100000)
b[0] = 1
b[99999] = 255
print(len(b), b[0], b[99999], sum(b))
s = 'a' * 65536 + 'b'
print(len(s), s[65535], s[65536], s.count('a'))
