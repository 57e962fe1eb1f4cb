# draw_polygon: outlines from coordinate arrays of signed 8-, 16- and 32-bit elements, closed or
# open, into a fresh 20x14 bitmap. Expected pictures come from Pillow's ImageDraw.line over the
# points (with the first repeated when closed) where Pillow agrees with the board's line stepping,
# otherwise (marked "stepped") from the model of that rule in gen_bitmaptools.
import array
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

CASES = [
    ('b', [2, 17, 9], [1, 4, 12], True),
    ('h', [0, 19, 19, 0], [0, 0, 13, 13], True),
    ('i', [3, 15, 11, 5, 1], [2, 3, 10, 12, 7], True),
    ('h', [3, 15, 11, 5, 1], [2, 3, 10, 12, 7], False),
    ('h', [-5, 25, 10], [-3, 6, 30], True),
    ('b', [6], [6], True),
    ('b', [6], [6], False),
    ('b', [], [], True),
    ('h', [8, 13, 1, -3, 4], [10, 13, 11, 4, 9], False),
    ('h', [13, 16, 17, 19, 6], [16, -1, 12, 5, 8], False),
    ('h', [18, 20, 4, 12, 1, 8], [7, 14, 1, 14, 0, 5], True),
    ('h', [8, 9, 3, 14], [13, 6, 12, 2], False),
    ('h', [1, 5, -3, 15], [-1, 2, 7, 5], True),
    ('h', [-1, 1, 5, 5, 0], [1, 6, -1, 12, -2], True),
    ('h', [12, 9, 19, 13, 20, 18], [0, 1, 6, 13, 14, 10], False),
    ('h', [11, 11, 18, 21], [13, 12, 1, 2], True),
    ('h', [0, 3, 11, 9, 11], [-1, 6, 14, 0, 3], False),
    ('h', [20, 6, 3, 13], [6, 10, 12, 0], True),
    ('h', [20, 22, 2, 14], [15, 8, 6, 1], True),
    ('h', [1, 6, 13, 20, 1, 13], [-1, 2, 16, 13, 13, -2], True),
]
for code, xs, ys, close in CASES:
    b = Bitmap(20, 14, 2)
    bitmaptools.draw_polygon(b, array.array(code, xs), array.array(code, ys), 1, close)
    print(code, len(xs), close, rows(b))
b = Bitmap(6, 6, 2)
bitmaptools.draw_polygon(b, bytes([255, 4, 4]), bytes([2, 255, 5]), 1)
print(rows(b))
