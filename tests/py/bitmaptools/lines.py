# draw_line: one line per case into a fresh 24x16 bitmap, printed row by row.
# The first table's expected pictures come from Pillow's ImageDraw.line, which agrees with the
# board's stepping rule on them; the second table holds the lines where Pillow breaks a tie the other
# way or whose end points lie far outside, and its pictures come from a model of the stepping rule in
# gen_bitmaptools. Lines ending outside the bitmap are clipped; wholly outside ones draw nothing.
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

PILLOW = [
    (3, 2, 0, 21),
    (14, 12, 4, -6),
    (20, 7, -2, -3),
    (2, 4, 24, 12),
    (22, 7, 7, 0),
    (14, 14, 15, 4),
    (21, -4, 27, 19),
    (25, 6, -1, 0),
    (9, -5, 6, -3),
    (12, 3, 10, -1),
    (1, -6, 11, 16),
    (8, 21, 8, 12),
    (15, 13, 22, -2),
    (11, 11, 21, -1),
    (2, 18, 21, 5),
    (8, -3, -3, 10),
    (6, 7, 5, -1),
    (-1, -3, 12, -6),
    (14, 15, 19, 8),
    (27, 18, -3, 20),
    (4, -3, 23, 11),
    (0, -4, 15, 2),
    (-1, 15, 13, 15),
    (-4, 19, -5, 0),
    (8, 10, 26, 16),
    (-6, -1, -5, 15),
    (27, -2, 13, 21),
    (2, 7, 11, -3),
    (18, -3, 7, 1),
    (6, 21, 8, -3),
    (2, 14, -1, 8),
    (25, -6, 5, 0),
    (12, 0, 17, 13),
    (13, -2, 0, -6),
    (12, 6, 23, 19),
    (-6, 16, 27, -4),
    (29, 13, 15, 16),
    (-6, -1, 11, 3),
    (0, -6, -4, 0),
    (12, 8, -3, 19),
    (29, 6, 19, 2),
    (-6, 19, 23, -4),
    (25, 4, 8, 18),
    (18, 0, -3, 5),
    (2, -4, 17, -6),
    (3, 3, -6, -2),
    (0, 0, 3, 1),
    (3, 1, 0, 0),
    (5, 5, 5, 5),
    (2, 9, 2, -4),
    (-3, 7, 30, 7),
    (-10, -10, -1, -2),
    (30, 0, 40, 20),
    (-50, 60, 60, -50),
]
for s in PILLOW:
    b = Bitmap(24, 16, 4)
    bitmaptools.draw_line(b, *s, 3)
    print(s, rows(b))

STEPPED = [
    (-1, 0, 10, 16),
    (9, -5, -6, 19),
    (13, 2, 2, 16),
    (4, 6, 1, 16),
    (15, -6, -2, 12),
    (13, -2, 29, 6),
    (13, 6, 0, 20),
    (11, -5, 18, 5),
    (0, -4, 24, 0),
    (7, 13, 19, 16),
    (-1, 12, 17, 19),
    (2, 13, 18, 21),
    (6, 3, 22, 4),
    (1, 9, 9, 11),
    (-100000, 3, 100000, 5),
    (7, -90000, 9, 90000),
]
for s in STEPPED:
    b = Bitmap(24, 16, 4)
    bitmaptools.draw_line(b, *s, 3)
    print(s, rows(b))

b = Bitmap(8, 6, 4)
b.fill(1)
bitmaptools.draw_line(dest_bitmap=b, x1=0, y1=5, x2=7, y2=0, value=2)
print(rows(b))
