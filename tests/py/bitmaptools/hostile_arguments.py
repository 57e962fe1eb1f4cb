# Hostile arguments: a fixed-seed sample of calls to every function with extreme numbers, odd buffers, clip
# points of the wrong shape, NaN and infinite floats and mismatched bitmaps. Every call either works or
# raises one of the ordinary exceptions, and a refused call (but for the stream's own EOFError, which comes
# after rows were read) leaves the destination as it was. The output only says so: nothing here depends on
# what a call draws.
import array
import io
import random

import bitmaptools
from bitmaptools import BlendMode, DitherAlgorithm
from displayio import Bitmap, Colorspace

random.seed(20)
EDGES = [0, 1, -1, 2, 3, 7, 15, 16, 255, 256, 65535, 65536, 32767, 32768, -32768, 100000, -100000,
         2147483647, 1073741823, -1073741824]


def num():
    return random.choice(EDGES) if random.random() < 0.6 else random.randrange(-50, 50)


def small():
    return random.randrange(-3, 20) if random.random() < 0.7 else num()


def bm(w=None, h=None):
    return Bitmap(w or random.choice([1, 2, 5, 17, 33]), h or random.choice([1, 3, 8, 20]),
                  random.choice([2, 4, 16, 256, 65536]))


def fl():
    return random.choice([0.0, 0.5, -1.5, 3.0, 1e30, -1e30, float("nan"), float("inf"), -float("inf"), 1e-30,
                          100.0, small()])


def opt(f):
    return None if random.random() < 0.3 else f()


def arr():
    code = random.choice("bBhHiIfqd")
    vals = [random.randrange(-100, 100) for _ in range(random.randrange(0, 8))]
    if code in "BHI":
        vals = [abs(v) for v in vals]
    return array.array(code, vals)


def clip():
    return random.choice([None, (small(), small()), [small(), small()], (1,), 5])


def colorspace():
    return random.choice([Colorspace.L8, Colorspace.RGB565, Colorspace.BGR555_SWAPPED, Colorspace.RGB888,
                          Colorspace.RGB565_SWAPPED])


def data():
    return random.choice([bytes(random.randrange(0, 400)), bytearray(random.randrange(0, 100)), arr(),
                          memoryview(bytes(50))[1:]])


def sized(w, h):
    return Bitmap(w, random.choice([h, h + 1]), random.choice([2, 256, 65536]))


CALLS = [
    (bm, lambda d: bitmaptools.fill_region(d, small(), small(), small(), small(), small())),
    (bm, lambda d: bitmaptools.draw_line(d, num(), num(), num(), num(), small())),
    (bm, lambda d: bitmaptools.draw_line(d, small(), small(), small(), small(), small())),
    (bm, lambda d: bitmaptools.draw_polygon(d, arr(), arr(), small(), random.random() < 0.5)),
    (bm, lambda d: bitmaptools.draw_circle(d, small(), small(), small(), small())),
    (bm, lambda d: bitmaptools.boundary_fill(d, small(), small(), small(), *([small()] * random.randrange(2)))),
    (bm, lambda d: bitmaptools.replace_color(d, small(), small())),
    (bm, lambda d: bitmaptools.blit(d, bm(), small(), small(), small(), small(), opt(small), opt(small),
                                    skip_source_index=opt(small), skip_dest_index=opt(small))),
    (bm, lambda d: bitmaptools.rotozoom(d, bm(), ox=opt(num), oy=opt(small), px=opt(num), py=opt(small),
                                        angle=opt(fl), scale=opt(fl), dest_clip0=clip(), dest_clip1=clip(),
                                        source_clip0=clip(), source_clip1=clip(), skip_index=opt(small))),
    (bm, lambda d: bitmaptools.arrayblit(d, data(), small(), small(), opt(small), opt(small), opt(small))),
    (bm, lambda d: bitmaptools.readinto(d, io.BytesIO(data()), random.choice([1, 2, 4, 8, 16, 24, 32, 3]),
                                        random.choice([1, 2, 4, 3]), random.random() < 0.5,
                                        random.random() < 0.5, random.random() < 0.5)),
    (lambda: sized(3, 2), lambda d: bitmaptools.alphablend(
        d, sized(3, 2), sized(3, 2), colorspace(), opt(fl), opt(fl),
        blendmode=random.choice([BlendMode.Normal, BlendMode.Screen]), skip_source1_index=opt(small),
        skip_source2_index=opt(small), mask=random.choice([None, Bitmap(3, 2, 256), Bitmap(3, 3, 256),
                                                           Bitmap(3, 2, 16)]))),
    (lambda: sized(5, 4), lambda d: bitmaptools.dither(
        d, sized(5, 4), colorspace(), random.choice([DitherAlgorithm.Atkinson, DitherAlgorithm.FloydStenberg]))),
]
ORDINARY = (ValueError, TypeError, OverflowError, IndexError, EOFError)
strange = []
worked = 0
for i in range(1500):
    make, call = random.choice(CALLS)
    d = make()
    d[0] = 1
    before = bytes(d)
    try:
        call(d)
        worked += 1
    except ORDINARY as e:
        if not isinstance(e, EOFError) and bytes(d) != before:
            strange.append((i, "changed by a refused call", repr(e)))
    except Exception as e:
        strange.append((i, repr(e)))
print("strange:", strange)
print("some calls worked:", worked > 100)
