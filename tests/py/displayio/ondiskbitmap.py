# displayio.OnDiskBitmap over BMP files written here to the drive: size, the shader made for the file (a
# palette of its colour table, or a converter), use in a tile grid, and the refusals with their messages.
import struct

from displayio import ColorConverter, OnDiskBitmap, Palette, TileGrid


def show(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__, e)


def bmp(width, height, bits, colors=(), compression=0, header_size=40, count=None):
    row = (bits * width + 31) // 32 * 4
    table = b"".join(struct.pack("<I", c) for c in colors)
    offset = 14 + header_size + len(table)
    header = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bits, compression, row * height, 0, 0,
                         len(colors) if count is None else count, 0)
    header += bytes(header_size - len(header))
    return b"BM" + struct.pack("<IHHI", offset + row * height, 0, 0, offset) + header + table + bytes(row * height)


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


write("/four.bmp", bmp(5, 3, 4, colors=[0x112233, 0xFF445566, 0x778899]))
write("/rgb.bmp", bmp(7, 2, 24))
write("/rle.bmp", bmp(2, 2, 8, colors=[0, 1], compression=1))
write("/v5.bmp", bmp(2, 2, 8, colors=[0, 1], header_size=124))
write("/odd.bmp", bmp(2, 2, 8, colors=[0, 1], header_size=64))
write("/short.bmp", bmp(2, 2, 8, colors=[0, 1], count=200)[:70])
write("/text.bmp", b"BM not a bitmap")

b = OnDiskBitmap("/four.bmp")
p = b.pixel_shader
print(b.width, b.height, type(p) is Palette, len(p), ["%06x" % p[i] for i in range(len(p))])
with open("/rgb.bmp", "rb") as f:
    c = OnDiskBitmap(f)
    print(c.width, c.height, type(c.pixel_shader) is ColorConverter)
print(OnDiskBitmap("/v5.bmp").width)
g = TileGrid(b, pixel_shader=b.pixel_shader, width=2)
print(g.width, g.tile_width, g.tile_height, g.bitmap is b)
show(lambda: setattr(g, "bitmap", c))

print("errors")
show(lambda: OnDiskBitmap("/rle.bmp"))
show(lambda: OnDiskBitmap("/odd.bmp"))
show(lambda: OnDiskBitmap("/short.bmp"))
show(lambda: OnDiskBitmap("/text.bmp"))
show(lambda: OnDiskBitmap(5))
show(lambda: OnDiskBitmap(open("/four.bmp", "r")))
show(lambda: OnDiskBitmap("/missing.bmp"))
show(lambda: OnDiskBitmap())
