# displayio.Palette: colours stored from ints, tuples, lists and byte buffers, reading back by index
# (negative from the end), transparency, dither, and the refusals with their messages.
from array import array

from displayio import Palette


def store(o, i, v):
    o[i] = v


def delete(o, i):
    del o[i]


def show(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__, e)


p = Palette(5)
print(len(p), bool(p), bool(Palette(1)), [p[i] for i in range(5)])
p[0] = (255, 0, 0)
p[1] = [1, 2, 3]
p[2] = bytes((0x00, 0x80, 0xFF, 0x00))
p[3] = bytearray(b"\x10\x20\x30")
p[4] = 0xABCDEF
print(["%06x" % p[i] for i in range(5)], "%06x" % p[-1], "%06x" % p[-5])
p[0] = array("b", (1, -1, 2))
p[1] = array("B", (9, 8, 7, 6))
p[2] = True
print("%06x %06x %06x" % (p[0], p[1], p[2]))

print(p.dither, Palette(2, dither=True).dither)
p.dither = 1
print(p.dither)
p.dither = []
print(p.dither)

print([p.is_transparent(i) for i in range(5)])
p.make_transparent(2)
p.make_transparent(4)
print([p.is_transparent(i) for i in range(5)])
p.make_opaque(4)
print([p.is_transparent(i) for i in range(5)])

print("errors")
show(lambda: Palette(0))
show(lambda: Palette(32768))
show(lambda: Palette(2, True))
show(lambda: Palette(color_count=3).dither)
show(lambda: store(p, 0, 0x1000000))
show(lambda: store(p, 0, -1))
show(lambda: store(p, 0, 2**40))
show(lambda: store(p, 0, -2**40))
show(lambda: store(p, 0, "abc"))
show(lambda: store(p, 0, 1.5))
show(lambda: store(p, 0, (1, 2)))
show(lambda: store(p, 0, (1, 2, 3, 4, 5)))
show(lambda: store(p, 0, array("H", (1, 2, 3))))
show(lambda: store(p, 0, (256, 0, 0)))
show(lambda: store(p, 5, 0))
show(lambda: p[-6])
show(lambda: p["a"])
show(lambda: p[0:1])
show(lambda: delete(p, 0))
show(lambda: p.make_transparent(5))
show(lambda: p.make_transparent(-1))
show(lambda: p.make_opaque("0"))
show(lambda: p.is_transparent(1.0))
print("%06x" % p[0], "unchanged")
