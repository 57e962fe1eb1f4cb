# Every refusal of the module with its message; a refused call leaves the bitmap as it was.
# Messages are the module's own wording; range errors name the argument and its bounds.
import array
import io
import bitmaptools
from bitmaptools import BlendMode, DitherAlgorithm
from displayio import Bitmap, Colorspace, Palette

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

def g(n=256, h=4):
    return Bitmap(4, h, n)
b = Bitmap(6, 5, 4)
for i in range(30):
    b[i] = i % 4
before = rows(b)
def check(f):
    show(f)
    if rows(b) != before:
        print('changed!')
check(lambda: bitmaptools.fill_region(b, 0, 0, 2, 2, 4))
check(lambda: bitmaptools.fill_region(b, 0, 0, 2, 2, -1))
check(lambda: bitmaptools.draw_line(b, 0, 0, 2, 2, 4))
check(lambda: bitmaptools.draw_polygon(b, array.array('h', [0, 1]), array.array('h', [0, 1]), 9))
check(lambda: bitmaptools.draw_circle(b, 2, 2, 1, 4))
check(lambda: bitmaptools.draw_circle(b, 7, 2, 1, 1))
check(lambda: bitmaptools.draw_circle(b, -1, 2, 1, 1))
check(lambda: bitmaptools.draw_circle(b, 2, 6, 1, 1))
check(lambda: bitmaptools.draw_circle(b, 2, 2, -1, 1))
check(lambda: bitmaptools.draw_polygon(b, array.array('h', [0, 1]), array.array('b', [0, 1]), 1))
check(lambda: bitmaptools.draw_polygon(b, array.array('h', [0, 1]), array.array('h', [0, 1, 2]), 1))
check(lambda: bitmaptools.draw_polygon(b, [0, 1], [0, 1], 1))
check(lambda: bitmaptools.boundary_fill(b, 6, 0, 1))
check(lambda: bitmaptools.boundary_fill(b, 0, -1, 1))
check(lambda: bitmaptools.boundary_fill(b, 0, 0, 4))
check(lambda: bitmaptools.boundary_fill(b, 0, 0, 1, 4))
check(lambda: bitmaptools.boundary_fill(b, 0, 0, 1, -5))
check(lambda: bitmaptools.replace_color(b, 4, 0))
check(lambda: bitmaptools.replace_color(b, 0, 4))
check(lambda: bitmaptools.blit(b, Bitmap(2, 2, 16), 0, 0))
check(lambda: bitmaptools.blit(b, Bitmap(2, 2, 2), 7, 0))
check(lambda: bitmaptools.blit(b, Bitmap(2, 2, 2), 0, 6))
check(lambda: bitmaptools.blit(b, Bitmap(2, 2, 2), 0, 0, 3))
check(lambda: bitmaptools.blit(b, Bitmap(2, 2, 2), 0, 0, 0, -1))
check(lambda: bitmaptools.blit(b, Bitmap(3, 2, 2), 0, 0, 2, 0, 1))
check(lambda: bitmaptools.blit(b, Bitmap(3, 2, 2), 0, 0, 0, 1, 3, 3))
check(lambda: bitmaptools.blit(b, Bitmap(3, 2, 2), 0, 0, 0, 0, 3, 2, 1))
check(lambda: bitmaptools.blit(b, Palette(2), 0, 0))
check(lambda: bitmaptools.rotozoom(b, Bitmap(2, 2, 16)))
check(lambda: bitmaptools.rotozoom(b, Bitmap(2, 2, 2), dest_clip0=(1, 2, 3)))
check(lambda: bitmaptools.rotozoom(b, Bitmap(2, 2, 2), source_clip1=5))
check(lambda: bitmaptools.rotozoom(b, Bitmap(2, 2, 2), 1))
check(lambda: bitmaptools.rotozoom(b, Bitmap(2, 2, 2), angle='a'))
check(lambda: bitmaptools.arrayblit(b, bytes(29)))
check(lambda: bitmaptools.arrayblit(b, bytes(5), 1, 0, 3, 3))
check(lambda: bitmaptools.arrayblit(b, bytes(30), 7))
check(lambda: bitmaptools.arrayblit(b, bytes(30), 3, 0, 2))
check(lambda: bitmaptools.arrayblit(b, bytes(30), 0, 0, 6, 6))
check(lambda: bitmaptools.readinto(b, io.BytesIO(bytes(64)), 8, 3))
check(lambda: bitmaptools.readinto(b, io.BytesIO(bytes(64)), 12))
check(lambda: bitmaptools.readinto(b, io.BytesIO(bytes(64)), 24, 2))
check(lambda: bitmaptools.readinto(b, [1, 2, 3], 8))
check(lambda: bitmaptools.alphablend(g(), g(), g(h=3), Colorspace.L8))
check(lambda: bitmaptools.alphablend(g(), g(65536), g(), Colorspace.L8))
check(lambda: bitmaptools.alphablend(g(16), g(16), g(16), Colorspace.L8))
check(lambda: bitmaptools.alphablend(g(), g(), g(), Colorspace.RGB565))
check(lambda: bitmaptools.alphablend(g(), g(), g(), Colorspace.RGB888))
check(lambda: bitmaptools.alphablend(g(), g(), g(), Colorspace.L8, mask=g(16)))
check(lambda: bitmaptools.alphablend(g(), g(), g(), Colorspace.L8, mask=g(h=5)))
check(lambda: bitmaptools.alphablend(g(), g(), g(), 9))
check(lambda: bitmaptools.alphablend(g(), g(), g(), Colorspace.L8, blendmode=DitherAlgorithm.Atkinson))
check(lambda: bitmaptools.alphablend(g(), g(), g(), Colorspace.L8, 'x'))
check(lambda: bitmaptools.dither(g(2), g(h=5), Colorspace.L8))
check(lambda: bitmaptools.dither(g(), g(), Colorspace.L8))
check(lambda: bitmaptools.dither(g(2), g(16), Colorspace.L8))
check(lambda: bitmaptools.dither(g(2), g(), Colorspace.BGR565))
check(lambda: bitmaptools.dither(g(2), g(), Colorspace.RGB888))
check(lambda: bitmaptools.dither(g(2), g(), Colorspace.L8, BlendMode.Normal))
check(lambda: bitmaptools.fill_region(5, 0, 0, 1, 1, 0))
check(lambda: bitmaptools.replace_color(None, 0, 1))
check(lambda: bitmaptools.fill_region(b, 0, 0, 1, 1))
check(lambda: bitmaptools.draw_line(b, 0, 0, 1, 1, 1, 2))
check(lambda: bitmaptools.draw_line(b, 0, 0, 1, 1, 1, colour=1))
check(lambda: bitmaptools.fill_region(b, 0.5, 0, 1, 1, 1))
gone = Bitmap(3, 3, 2)
gone.deinit()
show(lambda: bitmaptools.draw_line(gone, 0, 0, 1, 1, 1))
show(lambda: bitmaptools.blit(b, gone, 0, 0))
show(lambda: bitmaptools.fill_region(Bitmap(0, 3, 2), 0, 0, 1, 1, 1))
check(lambda: bitmaptools.draw_line(b, -5, -5, -1, -9, 1))
check(lambda: bitmaptools.draw_line(b, 7, 0, 9, 4, 1))
check(lambda: bitmaptools.fill_region(b, 2, 2, 2, 4, 1))
check(lambda: bitmaptools.boundary_fill(b, 0, 0, 2, 1))
check(lambda: bitmaptools.boundary_fill(b, 1, 0, 1))
check(lambda: bitmaptools.draw_polygon(b, b'', b'', 1))
check(lambda: bitmaptools.draw_circle(b, 0, 0, 30000, 1))
