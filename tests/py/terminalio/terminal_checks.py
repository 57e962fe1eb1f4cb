# terminalio.Terminal and fontio.BuiltinFont: argument checks with their messages, the stream protocol, and
# the built-in font's glyphs (messages as the firmware words them).
import displayio
import fontio
import terminalio

F = terminalio.FONT
pal = displayio.Palette(2)


def grid(w, h, bitmap=F.bitmap):
    return displayio.TileGrid(bitmap, pixel_shader=pal, width=w, height=h, tile_width=6, tile_height=12)


def attempt(what, f):
    try:
        f()
        print(what, "accepted")
    except Exception as e:
        print(what, type(e).__name__, e)


attempt("scroll_area int", lambda: terminalio.Terminal(5, F))
attempt("scroll_area Bitmap", lambda: terminalio.Terminal(F.bitmap, F))
attempt("font None", lambda: terminalio.Terminal(grid(4, 2), None))
attempt("font Bitmap", lambda: terminalio.Terminal(grid(4, 2), F.bitmap))
attempt("status_bar str", lambda: terminalio.Terminal(grid(4, 2), F, status_bar="x"))
attempt("one cell", lambda: terminalio.Terminal(grid(1, 1), F))
attempt("two cells", lambda: terminalio.Terminal(grid(2, 1), F))
attempt("status_bar None", lambda: terminalio.Terminal(grid(2, 1), F, status_bar=None))
attempt("status_bar positional", lambda: terminalio.Terminal(grid(2, 1), F, grid(2, 1)))

t = terminalio.Terminal(grid(8, 3), F, status_bar=grid(5, 1))
print(t.write(b"hi"), t.write(bytearray(b"\r\n!")), t.write(""), t.cursor_x, t.cursor_y)
attempt("cursor_x store", lambda: setattr(t, "cursor_x", 1))
attempt("read", lambda: t.read(1))

# The built-in font: 95 printable ASCII glyphs in a 570 x 12 one-bit bitmap.
print(type(F) is fontio.BuiltinFont, F.get_bounding_box(), F.bitmap.width, F.bitmap.height, F.bitmap.bits_per_value)
for c in (32, 65, 126):
    g = F.get_glyph(c)
    print(c, g.tile_index, g.width, g.height, g.dx, g.dy, g.shift_x, g.shift_y, g.bitmap is F.bitmap, g[1], len(g))
for c in (0, 31, 127, 0xE9, 0x1F40D, -1):
    print(c, F.get_glyph(c))
attempt("get_glyph str", lambda: F.get_glyph("A"))
attempt("get_glyph float", lambda: F.get_glyph(65.0))


def store_pixel():
    F.bitmap[0, 0] = 1


attempt("bitmap store", store_pixel)
g = fontio.Glyph(F.bitmap, 1, 2, 3, 4, 5, 6, shift_y=7)
print(g.tile_index, g.shift_y, tuple(g)[1:], g == (F.bitmap, 1, 2, 3, 4, 5, 6, 7))
attempt("Glyph store", lambda: setattr(g, "dx", 0))
attempt("Glyph too few", lambda: fontio.Glyph(1, 2))
# Every printable ASCII glyph but the space has lit pixels, and no two glyphs are the same picture.
pictures = set()
for c in range(32, 127):
    x0 = (c - 32) * 6
    pictures.add(tuple(F.bitmap[x0 + x, y] for y in range(12) for x in range(6)))
print(len(pictures), sum(1 for p in pictures if not any(p)))

# The console's terminal group: read-only, the scroll area, the logo and the status bar.
splash = displayio.ONDREL_TERMINAL
print(type(splash).__name__, len(splash), [type(splash[i]).__name__ for i in range(len(splash))])
attempt("append", lambda: splash.append(displayio.Group()))
attempt("pop", lambda: splash.pop())
attempt("x", lambda: setattr(splash, "x", 3))
attempt("scale", lambda: setattr(splash, "scale", 2))
attempt("hidden", lambda: setattr(splash, "hidden", True))
print(splash.x, splash.hidden)
