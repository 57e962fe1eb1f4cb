# displayio.Bitmap: bits per value from the value count, pixel access by index and by (x, y), the packed
# layout seen through the buffer protocol, fill, and every refusal with its message.
from displayio import Bitmap


def store(o, i, v):
    o[i] = v


def delete(o, i):
    del o[i]


def show(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__, e)


for count in (1, 2, 3, 4, 5, 16, 17, 256, 257, 65536):
    print(count, Bitmap(1, 1, count).bits_per_value)

b = Bitmap(4, 3, 16)
print(b.width, b.height, b.bits_per_value)
b[5] = 9  # (1, 1)
print(b[1, 1], b[(1, 1)], b[5], b[0])
b[3, 2] = 15
print(b[11])

# Row strides in 32-bit words and the buffer length in bytes they give, row padding included; the
# element type is 'H' for 16 bits.
for w, bits, h in ((10, 1, 2), (33, 1, 2), (3, 16, 1), (7, 4, 3), (5, 8, 2)):
    print(w, bits, len(bytes(memoryview(Bitmap(w, h, 1 << bits)))))

# Packing: the first pixel of a byte sits in its most significant bits.
one = Bitmap(16, 1, 2)
one[0, 0] = 1
one[8, 0] = 1
print(["%02x" % x for x in bytes(memoryview(one))])
four = Bitmap(4, 1, 16)
four[1, 0] = 0xA
four[2, 0] = 0x3
print(["%02x" % x for x in bytes(memoryview(four))])
wide = Bitmap(2, 1, 65536)
wide[1, 0] = 0x1234
print(memoryview(wide)[1] == 0x1234, ["%02x" % x for x in bytes(memoryview(wide))])
two = Bitmap(3, 1, 4)
two.fill(2)
print(["%02x" % x for x in bytes(memoryview(two))], two[0], two[2])
mv = memoryview(two)
mv[0] = 0b11000000  # a write through the buffer reaches the pixels
print(two[0], two[1])

b.dirty()
b.dirty(1, 1, 2, 2)
b.dirty(x1=3, y2=-1)

print("errors")
show(lambda: Bitmap(32768, 1, 2))
show(lambda: Bitmap(1, -1, 2))
show(lambda: Bitmap(1, 1, 0))
show(lambda: Bitmap(1, 1, 65537))
show(lambda: Bitmap(1, 1, value_count=2))
show(lambda: b[12])
show(lambda: b[-1])
show(lambda: b[4, 0])
show(lambda: b[0, 3])
show(lambda: b[-1, 0])
show(lambda: b[1:2])
show(lambda: store(b, 0, 16))
show(lambda: store(b, 0, -1))
show(lambda: store(b, (0, 0), 'a'))
show(lambda: b.fill(16))
show(lambda: delete(b, 0))
show(lambda: b[1, 2, 3])

b.deinit()
b.deinit()
show(lambda: b.width)
show(lambda: b[0])
show(lambda: b.fill(0))
show(lambda: memoryview(b))

# Objects above 64 KiB: a full 240 x 240 screen of 16-bit values (115200 bytes).
big = Bitmap(240, 240, 65536)
big[239, 239] = 50000
print(big[239, 239], big[57599])
big.fill(7)
print(len(bytes(memoryview(big))), big[239, 239], big[0], len(memoryview(Bitmap(2, 2, 65536))))
