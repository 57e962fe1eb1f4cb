# displayio.ColorConverter.convert for every input colour space, against a model written here from the
# bit layouts of the formats: each raw value is split into channels, widened to 8 bits (565 forms leave the
# low bits zero, 555 forms repeat their top bits, L8 is grey) and narrowed to RGB565. Then the
# transparent colour, dither, the Colorspace members and the refusals.
import displayio
from displayio import ColorConverter, Colorspace


def show(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__, e)


def swap(p):
    return ((p & 0xFF) << 8) | ((p >> 8) & 0xFF)


def rgb888(space, p):
    if space in ("RGB565_SWAPPED", "BGR565_SWAPPED", "RGB555_SWAPPED", "BGR555_SWAPPED"):
        p = swap(p)
        space = space[:6]
    if space == "RGB888":
        return p
    if space == "L8":
        g = p & 0xFF
        return g << 16 | g << 8 | g
    if space in ("RGB565", "BGR565"):
        # The plain forms take the raw value whole: bits above 16 land beyond 24 bits (RGB) or in the top
        # of blue (BGR), where the RGB565 step drops or keeps them as any other bits.
        hi, mid, lo = p >> 11, (p >> 5) & 0x3F, p & 0x1F
        first, second, third = hi << 3, mid << 2, lo << 3
        if space == "BGR565":
            first, third = lo << 3, hi << 3
        return ((first << 16) | (second << 8) | third) & 0xFFFFFFFF
    c = [(p >> 10) & 31, (p >> 5) & 31, p & 31]
    if space == "BGR555":
        c.reverse()
    w = [(v << 3) | (v >> 2) for v in c]
    return w[0] << 16 | w[1] << 8 | w[2]


def rgb565(v):
    return (((v >> 16) & 0xF8) << 8 | ((v >> 8) & 0xFC) << 3 | (v & 0xFF) >> 3) & 0xFFFF


names = ["RGB888", "RGB565", "RGB565_SWAPPED", "RGB555", "RGB555_SWAPPED", "BGR565", "BGR565_SWAPPED",
         "BGR555", "BGR555_SWAPPED", "L8"]
print(list(Colorspace.__dict__.keys()) == names)
values = [0, 1, 0x1F, 0x20, 0x3E0, 0x7C00, 0x7FFF, 0x8000, 0xF800, 0x07E0, 0x001F, 0xFFFF, 0x1234, 0xA5C3, 0x80,
          0xFF, 0x123456, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080]
values += [(i * 2654435761) & 0xFFFF for i in range(200)] + [0x1FFFF, 0xABCDEF]
for name in names:
    c = ColorConverter(input_colorspace=getattr(Colorspace, name))
    bad = [hex(v) for v in values if c.convert(v) != rgb565(rgb888(name, v))]
    print(getattr(Colorspace, name), "mismatches", bad)

# The worked values.
print(hex(ColorConverter().convert(0xFF0000)), hex(ColorConverter(input_colorspace=Colorspace.L8).convert(0x80)))
print(hex(ColorConverter(input_colorspace=Colorspace.RGB555).convert(0x7FFF)),
      hex(ColorConverter(input_colorspace=Colorspace.RGB565).convert(0xFFFF)))

c = ColorConverter()
c.make_transparent(0x123456)
show(lambda: c.make_transparent(0x654321))
print(c.convert(0x123456), hex(c.convert(0x123457)))
c.make_opaque(7)
print(hex(c.convert(0x123456)))
c.make_transparent(0xFFFFFF)
print(c.convert(0xFFFFFF))

print(c.dither, ColorConverter(dither=True).dither)
c.dither = True
print(c.dither)
print(Colorspace.RGB565_SWAPPED, Colorspace.L8, Colorspace.BGR555 is Colorspace.BGR555, type(Colorspace.L8))

print("errors")
show(lambda: ColorConverter(input_colorspace=1))
show(lambda: ColorConverter(Colorspace.L8))
show(lambda: c.convert("1"))
show(lambda: c.convert(1.0))
show(lambda: c.make_transparent(None))
show(lambda: c.make_opaque("x"))
