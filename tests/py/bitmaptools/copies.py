# blit (sub-rectangles, clipping at the destination's edges, skip values, copies within one bitmap
# shifted every way), rotozoom and arrayblit. Expected pictures come from models in gen_bitmaptools:
# a copy through a snapshot of the source (what an overlapping copy must give), and a rotated copy
# whose every step is rounded to single precision as the board's floats are.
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

def make(w, h, n, salt=0):
    b = Bitmap(w, h, n)
    for y in range(h):
        for x in range(w):
            b[x, y] = (x * 3 + y * 5 + salt) % n
    return b
BLITS = [
    ((12, 9, 16, 0), (5, 4, 4, 0), (2, 3), {}),
    ((12, 9, 16, 0), (5, 4, 4, 0), (9, 7), {}),
    ((12, 9, 16, 0), (7, 6, 16, 1), (0, 0), {'x1': 2, 'x2': 6, 'y1': 1}),
    ((12, 9, 16, 0), (7, 6, 16, 1), (12, 9), {}),
    ((12, 9, 16, 0), (7, 6, 16, 1), (3, 2), {'x1': 1, 'x2': 5, 'y1': 2, 'y2': 3}),
    ((12, 9, 16, 0), (7, 6, 16, 1), (3, 2), {'x1': 4, 'x2': 4}),
    ((12, 9, 16, 0), (7, 6, 5, 2), (1, 1), {'skip_source_index': 0}),
    ((12, 9, 16, 0), (7, 6, 5, 2), (1, 1), {'skip_dest_index': 3}),
    ((12, 9, 16, 0), (7, 6, 5, 2), (1, 1), {'skip_dest_index': 7, 'skip_source_index': 4}),
    ((10, 6, 65536, 0), (4, 3, 2, 0), (6, 3), {}),
]
for d, s, at, kw in BLITS:
    dest, source = make(*d), make(*s)
    bitmaptools.blit(dest, source, *at, **kw)
    print(at, sorted(kw.items()), rows(dest))
SHIFTS = [
    (1, 0, {}),
    (0, 0, {'x1': 1}),
    (0, 1, {}),
    (0, 0, {'y1': 1}),
    (2, 1, {}),
    (0, 0, {'x1': 2, 'y1': 3}),
    (1, 0, {'y1': 2}),
    (0, 2, {'x1': 1}),
    (3, 2, {'x1': 1, 'x2': 7, 'y1': 1, 'y2': 6}),
]
for x, y, kw in SHIFTS:
    b = make(10, 8, 16)
    bitmaptools.blit(b, b, x, y, **kw)
    print(x, y, sorted(kw.items()), rows(b))
ROTS = [
    ({}, (14, 12), (6, 4)),
    ({}, (13, 11), (5, 5)),
    ({'scale': 2.0}, (20, 16), (5, 4)),
    ({'scale': 0.5}, (12, 10), (10, 8)),
    ({'angle': 0.5}, (20, 18), (9, 6)),
    ({'angle': 1.0, 'scale': 1.5}, (24, 22), (8, 7)),
    ({'angle': -0.75, 'ox': 7, 'oy': 12, 'px': 1, 'py': 2, 'scale': 1.25}, (22, 20), (9, 6)),
    ({'angle': 3.0, 'skip_index': 0}, (18, 16), (9, 7)),
    ({'angle': 0.5, 'dest_clip0': (15, 12), 'dest_clip1': (3, 4)}, (20, 18), (9, 6)),
    ({'angle': 0.25, 'scale': 1.75, 'source_clip0': (2, 1), 'source_clip1': (7, 5)}, (20, 18), (9, 6)),
    ({'dest_clip0': [-5, -5], 'dest_clip1': [100, 3], 'ox': 0, 'oy': 0, 'px': 0, 'py': 0}, (10, 6), (4, 4)),
]
for kw, d, s in ROTS:
    dest = Bitmap(d[0], d[1], 16)
    dest.fill(15)
    bitmaptools.rotozoom(dest, make(s[0], s[1], 8), **kw)
    print(sorted(kw.items()), rows(dest))
ARRAYS = [
    ('B',
     [0, 7, 14, 21, 28, 35, 42, 49, 56, 63, 70, 77, 84, 91, 98, 105, 112, 119, 126, 133, 140, 147, 154, 161, 168,
      175, 182, 189, 196, 203],
     16, {}),
    ('H',
     [0, 4099, 8198, 12297, 16396, 20495, 24594, 28693, 32792, 36891, 40990, 45089, 49188, 53287, 57386, 61485, 48,
      4147, 8246, 12345, 16444, 20543, 24642, 28741, 32840, 36939, 41038, 45137, 49236, 53335],
     65536, {}),
    ('h',
     [0, -1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16, -17, -18, -19, -20, -21, -22, -23,
      -24, -25, -26, -27, -28, -29],
     16, {}),
    ('i',
     [-1000000, -876543, -753086, -629629, -506172, -382715, -259258, -135801, -12344, 111113, 234570, 358027,
      481484, 604941, 728398, 851855, 975312, 1098769, 1222226, 1345683, 1469140, 1592597, 1716054, 1839511,
      1962968, 2086425, 2209882, 2333339, 2456796, 2580253],
     65536, {}),
    ('B',
     [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29],
     16, {'x1': 1, 'x2': 4, 'y1': 2}),
    ('B',
     [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29],
     16, {'skip_index': 7, 'x1': 2, 'x2': 5, 'y1': 1, 'y2': 3}),
    ('H',
     [16, 17, 18, 16, 17, 18, 16, 17, 18, 16, 17, 18, 16, 17, 18, 16, 17, 18, 16, 17, 18, 16, 17, 18, 16, 17, 18,
      16, 17, 18],
     16, {'skip_index': 1}),
]
for code, values, n, kw in ARRAYS:
    b = Bitmap(6, 5, n)
    b.fill(n - 1)
    bitmaptools.arrayblit(b, array.array(code, values), **kw)
    print(code, sorted(kw.items()), rows(b))
b = Bitmap(3, 2, 16)
bitmaptools.arrayblit(b, bytearray(b'\x01\x02\x03\x04\x05\x06'))
print(rows(b))
