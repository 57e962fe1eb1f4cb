# tilepalettemapper.TilePaletteMapper: binding to one grid, the per-tile mappings (identity for a palette,
# zero for a converter), stores by index and (x, y), and the refusals with their messages.
from displayio import Bitmap, ColorConverter, Palette, TileGrid
from tilepalettemapper import TilePaletteMapper


def store(o, i, v):
    o[i] = v


def show(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__, e)


pal = Palette(6)
m = TilePaletteMapper(pal, 4)
print(m.width, m.height, m.pixel_shader is pal, m.tilegrid)
show(lambda: m[0])
bitmap = Bitmap(8, 4, 4)
grid = TileGrid(bitmap, pixel_shader=m, width=3, height=2, tile_width=4, tile_height=2)
print(m.width, m.height, m.tilegrid is grid, grid.pixel_shader is m)
print(m[0], m[5], m[2, 1])
m[4] = [5, 4]
m[2, 0] = (1, 1, 1, 1)
m[0, 0] = []
print(m[1, 1], m[2], m[0])

conv = TilePaletteMapper(ColorConverter(), input_color_count=3)
TileGrid(bitmap, pixel_shader=conv, width=2, height=1)
print(conv.width, conv.height, conv[1])
conv[1] = [0xFFFFFF, 0x123456]
print(["%06x" % v for v in conv[1]])

late = TilePaletteMapper(pal, 2)
plain = TileGrid(bitmap, pixel_shader=pal, width=2, height=2, tile_width=4, tile_height=2)
plain.pixel_shader = late  # bound when it becomes the shader
print(late.tilegrid is plain, late.width, late.height)

print("errors")
show(lambda: TilePaletteMapper(bitmap, 2))
show(lambda: TilePaletteMapper(m, 2))
show(lambda: TilePaletteMapper(pal))
show(lambda: TileGrid(bitmap, pixel_shader=m))
show(lambda: setattr(plain, "pixel_shader", conv))
print(plain.pixel_shader is late)
show(lambda: m[6])
show(lambda: m[3, 0])
show(lambda: m[0, 2])
show(lambda: m[0:1])
show(lambda: store(m, 0, [0, 1, 2, 3, 4]))
show(lambda: store(m, 0, [1, 6]))
show(lambda: store(m, 0, [1, -1]))
show(lambda: store(m, 0, [1, "2"]))
show(lambda: store(conv, 0, [0x1000000]))
print(m[0], "unchanged")
