# draw_circle against a model of the midpoint circle, fill_region, boundary_fill against a plain
# four-connected flood fill, and replace_color, each into a fresh bitmap printed row by row.
import bitmaptools
from displayio import Bitmap

def rows(b):
    if b.bits_per_value <= 4:
        return "/".join("".join("%x" % b[x, y] for x in range(b.width)) for y in range(b.height))
    return str([[b[x, y] for x in range(b.width)] for y in range(b.height)])


def show(f):
    try:
        r = f()
        print(r if r is not None else "ok")
    except Exception as e:
        print(type(e).__name__, e)

CIRCLES = [
    (10, 8, 0),
    (5, 5, 0),
    (10, 8, 1),
    (10, 8, 2),
    (10, 8, 5),
    (10, 8, 8),
    (0, 0, 6),
    (21, 17, 9),
    (3, 14, 7),
    (10, 8, 40),
    (0, 8, 100000),
]
for x, y, r in CIRCLES:
    b = Bitmap(21, 17, 2)
    bitmaptools.draw_circle(b, x, y, r, 1)
    print(x, y, r, rows(b))
FILLS = [
    (2, 3, 7, 9),
    (7, 9, 2, 3),
    (-4, -4, 3, 30),
    (5, 5, 5, 9),
    (18, 2, 40, 4),
    (-9, 1, -2, 5),
]
for r in FILLS:
    b = Bitmap(21, 17, 4)
    bitmaptools.fill_region(b, *r, 2)
    print(r, rows(b))
def ringed():
    b = Bitmap(21, 17, 4)
    bitmaptools.draw_circle(b, 10, 8, 6, 1)
    bitmaptools.draw_circle(b, 4, 4, 3, 1)
    b[0, 16] = 2
    return b
FLOODS = [
    (10, 8, 3),
    (4, 4, 3),
    (0, 0, 3),
    (10, 8, 1),
    (10, 2, 2),
    (10, 8, 3, 0),
    (10, 8, 3, 2),
    (0, 16, 3),
    (0, 16, 1, 2),
]
for args in FLOODS:
    b = ringed()
    bitmaptools.boundary_fill(b, *args)
    print(args, rows(b))
b = Bitmap(9, 5, 65536)
for y in range(4):
    b[4, y] = 500
bitmaptools.boundary_fill(b, 0, 0, 40000)
print(rows(b))
b = ringed()
bitmaptools.replace_color(b, 1, 3)
print(rows(b))
bitmaptools.replace_color(b, 0, 0)
print(rows(b))
bitmaptools.replace_color(b, 2, 1)
print(rows(b))
