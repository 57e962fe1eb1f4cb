#!/usr/bin/env python3
"""vectorio shapes on simulated panels, seen from outside the board: a scene of Circles, Rectangles and
Polygons over a checkered tile-grid background (a Palette with a transparent entry and an index past its
end, ColorConverters from RGB565, BGR555 with a transparent colour and L8, shapes reaching past every edge,
a self-crossing star, a hidden shape, a scaled group) is drawn on an ST7789 (240x240, RGB565) and compared
pixel by pixel with a picture made here. Then one circle jumps far away (its old and new rectangles are sent
apart), a rectangle moves a little (the union of both places is sent), and a batch of changes (hiding,
showing, radius, points, colour index, shader, palette colour, group scale and a move inside the group)
goes out through the dirty areas alone, as do hiding the scaled group with a shape taken out of the scene
and showing the group again; the picture must match after each step, and again at rotations 90, 180 and
270. The same scene and steps on the ST7789 taking 24-bit pixels as 18-bit ones, and on an SSD1306
(128x64, 1 bit, pixels packed down the columns) in its grey conversion, must show the same shapes.

The expected pictures come from Pillow's ImageDraw for rectangles, whose half-open fill it shares, and from
small models of the shapes' inside rules written here for circles and polygons, where Pillow's ellipse and
polygon fills differ (checked by `check_models` below).

Usage: display_vectorio.py <ondrel>
"""
import copy
import os
import sys
import tempfile
from fractions import Fraction

from display_panels import OLED_PROGRAM, PROGRAM_SCENE, ST7789_INIT, TFT_PROGRAM, compare, rgb565_on_glass
from hardware_board import Checks, WiredRun

try:
    from PIL import Image, ImageDraw
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")
    from PIL import Image, ImageDraw

# The scene, shared by the board program (as Python source) and the rendering below.
SCENE = """
BG_COLORS = [0x102040, 0xD0E0B0]
COLORS = [0x000000, 0xF00000, 0x00E000, 0x2040F0, 0xF0F000, 0xF000F0, 0x00F0F0, 0xFFFFFF]
TRANSPARENT_ENTRY = 6
# Shader name: ("Palette", None) or (input colour space, transparent raw colour or None).
SHADERS = {"pal": ("Palette", None), "c565": ("RGB565", None), "cbgr": ("BGR555", 0x7C00), "grey": ("L8", None)}
# Root layers bottom first, after the background: (name, kind, geometry, x, y, shader, color_index, hidden)
# or (name, "Group", (scale, x, y), members).
SHAPES = [
    ("wide", "Rectangle", (70, 40), -20, 30, "pal", 1, False),
    ("sun", "Circle", 20, 100, 5, "pal", 4, False),
    ("ghost", "Polygon", [(0, 0), (30, 10), (12, 14), (20, 40), (4, 18)], 10, 20, "pal", TRANSPARENT_ENTRY, False),
    ("star", "Polygon", [(0, -24), (14, 19), (-23, -7), (23, -7), (-14, 19)], 60, 40, "c565", 0x8E3C, False),
    ("ring", "Circle", 14, 30, 55, "grey", 0xB4, False),
    ("veil", "Rectangle", (30, 12), 90, 40, "cbgr", 0x7C00, False),
    ("tile", "Rectangle", (16, 10), 118, 50, "cbgr", 0x03FF, False),
    ("lost", "Rectangle", (20, 20), 5, 5, "pal", 9, False),
    ("secret", "Circle", 10, 40, 12, "pal", 7, True),
    ("edge", "Polygon", [(0, 0), (60, 20), (10, 70)], 200, 200, "pal", 2, False),
    ("big", "Group", (2, 130, 150), [
        ("dot", "Circle", 6, 5, 5, "pal", 2, False),
        ("bar", "Rectangle", (12, 7), 20, 3, "c565", 0x07E0, False),
        ("wedge", "Polygon", [(0, 0), (16, 4), (3, 12)], 0, 20, "pal", 3, False),
        ("slab", "Rectangle", (50, 30), 40, 40, "grey", 0x50, False),
    ]),
    ("lid", "Rectangle", (8, 60), 112, -30, "pal", 5, False),
]
# Steps after the first refresh, each a list of (name, attribute, value); a shader's name with an index
# stores a palette colour, and "removed" takes a layer out of the root group.
CHANGES = [
    [("sun", "location", (180, 100))],
    [("wide", "x", -17), ("wide", "y", 32)],
    [("star", "hidden", True), ("secret", "hidden", False), ("ring", "radius", -9), ("ring", "color_index", 0x30),
     ("edge", "points", [(0, 0), (30, -20), (50, 30), (20, 10), (-10, 40)]), ("lid", "pixel_shader", "grey"),
     ("tile", "color_index", 65535), ("pal", 4, 0x80FF80), ("dot", "x", 12), ("big", "scale", 3),
     ("wide", "location", (-15, 31))],
    [("big", "hidden", True), ("lid", "removed", True)],
    [("big", "hidden", False), ("bar", "y", 10)],
]
"""
exec(SCENE)

PROGRAM_BODY = SCENE + """
import displayio, vectorio
def bg_value(x, y):
    return (x // 4 + y // 4) % 2
bg_bitmap = displayio.Bitmap(8, 8, 2)
for y in range(8):
    for x in range(8):
        bg_bitmap[x, y] = bg_value(x, y)
bg_palette = displayio.Palette(2)
for i, c in enumerate(BG_COLORS):
    bg_palette[i] = c
SH = {}
for name, (kind, transparent) in SHADERS.items():
    if kind == "Palette":
        s = displayio.Palette(len(COLORS))
        for i, c in enumerate(COLORS):
            s[i] = c
        s.make_transparent(TRANSPARENT_ENTRY)
    else:
        s = displayio.ColorConverter(input_colorspace=getattr(displayio.Colorspace, kind))
        if transparent is not None:
            s.make_transparent(transparent)
    SH[name] = s
OBJ = {}
def build(spec):
    name, kind = spec[0], spec[1]
    if kind == "Group":
        scale, x, y = spec[2]
        layer = displayio.Group(scale=scale, x=x, y=y)
        for member in spec[3]:
            layer.append(build(member))
    else:
        geometry, x, y, shader, index, hidden = spec[2:]
        if kind == "Circle":
            layer = vectorio.Circle(pixel_shader=SH[shader], radius=geometry, x=x, y=y, color_index=index)
        elif kind == "Rectangle":
            layer = vectorio.Rectangle(pixel_shader=SH[shader], width=geometry[0], height=geometry[1], x=x, y=y,
                                       color_index=index)
        else:
            layer = vectorio.Polygon(pixel_shader=SH[shader], points=geometry, x=x, y=y, color_index=index)
        layer.hidden = hidden
    OBJ[name] = layer
    return layer
root = displayio.Group()
root.append(displayio.TileGrid(bg_bitmap, pixel_shader=bg_palette, width=40, height=40, tile_width=8,
                               tile_height=8))
for spec in SHAPES:
    root.append(build(spec))
d.root_group = root
d.refresh()
print("drawn")
step(1)
for n, changes in enumerate(CHANGES):
    for name, attribute, value in changes:
        if name in SH:
            SH[name][attribute] = value
        elif attribute == "pixel_shader":
            OBJ[name].pixel_shader = SH[value]
        elif attribute == "removed":
            root.remove(OBJ[name])
        else:
            setattr(OBJ[name], attribute, value)
    d.refresh()
    print("changed", n)
    step(n + 2)
for n, rotation in enumerate(ROTATIONS):
    d.rotation = rotation
    d.refresh()
    print("rotation", rotation)
    step(len(CHANGES) + 2 + n)
"""

# The panels' set-up as display_panels wires them: everything in front of its tile-grid scene.
TFT_SETUP = TFT_PROGRAM[:TFT_PROGRAM.index(PROGRAM_SCENE)].replace("COMMAND_ARG", "command=board.D9,")
OLED_SETUP = OLED_PROGRAM[:OLED_PROGRAM.index(PROGRAM_SCENE)]
# The same ST7789 taking 18-bit pixels (pixel format 0x66) as three bytes; the display sends each 24-bit
# pixel least significant byte first, so memory access control's BGR bit (0x08) puts blue back in its place.
ST7789_INIT_18 = ST7789_INIT.replace("0x3A, 0x81, 0x55", "0x3A, 0x81, 0x66").replace("0x36, 0x01, 0x00",
                                                                                     "0x36, 0x01, 0x08")
assert ST7789_INIT_18.count("0x66") == ST7789_INIT_18.count("0x08") == 1
TFT_WIRING = '[[spi]]\nname = "tft"\nmodel = "st7789"\ncs = "D10"\ndc = "D9"\nreset = "D8"\n'


# --- Models of the inside rules, in shape coordinates ---

def rectangle_points(w, h):
    return [(x, y) for y in range(h) for x in range(w)]


def circle_points(r):
    """The lattice points of the closed disc of radius r."""
    return [(x, y) for y in range(-r, r + 1) for x in range(-r, r + 1) if x * x + y * y <= r * r]


def polygon_points(points):
    """A scanline fill by the nonzero winding rule, sampling at the pixels' integer coordinates: on row y every
    edge whose y range [min, max) holds y crosses it at an exact fractional x, counting +1 going down and -1
    going up; pixel x is inside when the crossings right of it do not sum to 0. So a pixel on an edge belongs
    to the region on the edge's right, and the last row and column of an outline stay outside."""
    n = len(points)
    ys = [p[1] for p in points]
    xs = [p[0] for p in points]
    inside = []
    for y in range(min(ys), max(ys)):
        crossings = []
        for i in range(n):
            (x1, y1), (x2, y2) = points[i], points[(i + 1) % n]
            if min(y1, y2) <= y < max(y1, y2):
                crossings.append((x1 + Fraction((x2 - x1) * (y - y1), y2 - y1), 1 if y2 > y1 else -1))
        for x in range(min(xs), max(xs)):
            if sum(d for cx, d in crossings if cx > x) != 0:
                inside.append((x, y))
    return inside


def check_models(checks):
    """The models and Pillow against the inside rules' own small cases, before either is trusted."""
    # A rectangle of 10 x 5 at (3, 4) covers x 3..12 and y 4..8; Pillow's rectangle(x0, y0, x0 + w - 1,
    # y0 + h - 1) fills the same pixels, also where it is cut by the canvas edges.
    for (w, h, x, y) in ((10, 5, 3, 4), (1, 1, 0, 0), (7, 3, -4, -1), (6, 9, 12, 10)):
        im = Image.new("1", (16, 16))
        ImageDraw.Draw(im).rectangle([x, y, x + w - 1, y + h - 1], fill=1)
        got = {(px, py) for py in range(16) for px in range(16) if im.getpixel((px, py))}
        want = {(x + px, y + py) for px, py in rectangle_points(w, h) if 0 <= x + px < 16 and 0 <= y + py < 16}
        checks.equal(sorted(got ^ want), [], "Pillow's rectangle %dx%d at (%d, %d)" % (w, h, x, y))
    checks.equal(sorted(circle_points(1)), [(-1, 0), (0, -1), (0, 0), (0, 1), (1, 0)], "circle of radius 1")
    # Pillow's ellipse agrees with the disc for radius 1 only (radius 2 already differs by 8 pixels), and its
    # polygon fill takes in the outline's last row and column: neither is used for the pictures.
    checks.equal(sorted(polygon_points([(0, 0), (10, 0), (10, 10), (0, 10)])),
                 [(x, y) for x in range(10) for y in range(10)], "square polygon covers 0..9")
    star = polygon_points([(0, -24), (14, 19), (-23, -7), (23, -7), (-14, 19)])
    checks.check((0, 0) in star and (0, -23) in star and (0, 18) not in star, "the star's centre is filled")


# --- The scene as the panel shows it ---

def to_rgb888(space, raw):
    """A raw colour in an input colour space as 0xRRGGBB: 565 channels keep zero low bits, 555 channels repeat
    their top bits."""
    if space == "RGB565":
        return (raw >> 11 & 31) << 19 | (raw >> 5 & 63) << 10 | (raw & 31) << 3
    if space == "BGR555":
        b, g, r = ((raw >> shift & 31) for shift in (10, 5, 0))
        return sum((c << 3 | c >> 2) << at for c, at in ((r, 16), (g, 8), (b, 0)))
    if space == "L8":
        return (raw & 0xFF) * 0x010101
    return raw


def rgb666_on_glass(c):
    """What the panel shows for a colour sent as three bytes: each keeps its top 6 bits, widened again."""
    return tuple((v & 0xFC) | v >> 6 for v in (c >> 16, c >> 8 & 0xFF, c & 0xFF))


def grey_1bit(c):
    """The 1-bit grey conversion: luma (red weighing 19, green 182, blue 54, of 255) from 128 up is lit."""
    luma = (19 * (c >> 16) + 182 * (c >> 8 & 0xFF) + 54 * (c & 0xFF)) // 255
    return (255, 255, 255) if luma >= 128 else (0, 0, 0)


class Scene:
    """The scene's state as the test tracks it through the changes."""

    def __init__(self):
        self.colors = list(COLORS)
        self.layers = [self.record(spec) for spec in SHAPES]
        self.by_name = {}
        for layer in self.layers:
            self.by_name[layer["name"]] = layer
            for member in layer.get("members", []):
                self.by_name[member["name"]] = member

    def record(self, spec):
        if spec[1] == "Group":
            scale, x, y = spec[2]
            return {"name": spec[0], "kind": "Group", "scale": scale, "x": x, "y": y, "hidden": False,
                    "members": [self.record(m) for m in spec[3]]}
        name, kind, geometry, x, y, shader, index, hidden = spec
        return {"name": name, "kind": kind, "geometry": copy.deepcopy(geometry), "x": x, "y": y, "shader": shader,
                "color_index": index, "hidden": hidden, "removed": False}

    def change(self, name, attribute, value):
        if name in SHADERS:
            self.colors[attribute] = value
            return
        layer = self.by_name[name]
        if attribute == "location":
            layer["x"], layer["y"] = value
        elif attribute == "radius":
            layer["geometry"] = abs(value)
        elif attribute == "points":
            layer["geometry"] = value
        elif attribute == "pixel_shader":
            layer["shader"] = value
        else:
            layer[attribute] = value

    def color(self, layer):
        """0xRRGGBB of a shape's pixels, None where its shader leaves them undrawn: a transparent palette entry
        or converter colour shows the layers beneath, as it does in a tile grid."""
        stored = (layer["color_index"] + 1) & 0xFFFF
        if stored == 0:
            return None
        index = stored - 1
        space, transparent = SHADERS[layer["shader"]]
        if space == "Palette":
            return None if index >= len(self.colors) or index == TRANSPARENT_ENTRY else self.colors[index]
        return None if index == transparent else to_rgb888(space, index)

    def placed(self):
        """(shape, display x, display y) bottom first: in a group only the position follows its scale."""
        for layer in self.layers:
            if layer["kind"] == "Group":
                for m in layer["members"]:
                    yield m, layer["x"] + layer["scale"] * m["x"], layer["y"] + layer["scale"] * m["y"], layer
            elif not layer["removed"]:
                yield layer, layer["x"], layer["y"], None

    def area(self, name):
        """The display rectangle (x1, y1, x2, y2) a shape reports: its bounding box, a circle's one wider on
        every side."""
        for layer, x, y, _ in self.placed():
            if layer["name"] == name:
                g = layer["geometry"]
                if layer["kind"] == "Circle":
                    return (x - g - 1, y - g - 1, x + g + 1, y + g + 1)
                if layer["kind"] == "Rectangle":
                    return (x, y, x + g[0], y + g[1])
                xs, ys = [p[0] for p in g], [p[1] for p in g]
                return (x + min(xs), y + min(ys), x + max(xs), y + max(ys))
        raise KeyError(name)

    def render(self, width, height, on_panel, rotation=0):
        im = Image.new("RGB", (width, height))
        for y in range(height):
            for x in range(width):
                im.putpixel((x, y), on_panel(BG_COLORS[(x // 4 + y // 4) % 2]))
        draw = ImageDraw.Draw(im)
        for layer, x, y, group in self.placed():
            c = self.color(layer)
            if layer["hidden"] or (group and group["hidden"]) or c is None:
                continue
            g = layer["geometry"]
            if layer["kind"] == "Rectangle":
                draw.rectangle([x, y, x + g[0] - 1, y + g[1] - 1], fill=on_panel(c))
                continue
            for px, py in circle_points(g) if layer["kind"] == "Circle" else polygon_points(g):
                if 0 <= x + px < width and 0 <= y + py < height:
                    im.putpixel((x + px, y + py), on_panel(c))
        # Where user (x, y) lands on the native RAM, as the PIL turn that takes the user picture there.
        turn = {90: Image.ROTATE_270, 180: Image.ROTATE_180, 270: Image.ROTATE_90}.get(rotation)
        return im.transpose(turn) if turn is not None else im


def clipped_size(area, width, height):
    x1, y1, x2, y2 = max(area[0], 0), max(area[1], 0), min(area[2], width), min(area[3], height)
    return max(x2 - x1, 0) * max(y2 - y1, 0)


def union(a, b):
    return (min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3]))


# (name, program set-up, wiring, device, size, colour as shown, rotations after the changes, bytes per pixel
# when the bytes sent are counted)
PANELS = [
    ("st7789", TFT_SETUP.replace("INIT_SEQUENCE", ST7789_INIT), TFT_WIRING, "tft", (240, 240), rgb565_on_glass,
     (90, 180, 270), 2),
    ("st7789 18-bit", TFT_SETUP.replace("INIT_SEQUENCE", ST7789_INIT_18).replace(
        "auto_refresh=False", "color_depth=24, auto_refresh=False"), TFT_WIRING, "tft", (240, 240), rgb666_on_glass,
     (), 3),
    ("ssd1306", OLED_SETUP, '[[i2c]]\nname = "oled"\nmodel = "ssd1306"\naddress = 0x3C\n', "oled", (128, 64),
     grey_1bit, (), None),
]


def panel_run(checks, ondrel, work, tag, setup, wiring, device, size, on_panel, rotations, bytes_per_pixel):
    program = setup + "ROTATIONS = %r\n" % (rotations,) + PROGRAM_BODY
    width, height = size
    scene = Scene()
    run = WiredRun(ondrel, program, wiring)
    shot = os.path.join(work, device + ".png")
    try:
        run.go(0)
        run.expect("drawn", timeout=120)
        run.control.request("screenshot", device=device, path=shot)
        compare(checks, shot, scene.render(width, height, on_panel), tag + " scene")
        for n, changes in enumerate(CHANGES):
            # The first two steps move one shape each: the far jump sends its old and new rectangles apart, the
            # small move their union once.
            counted = bytes_per_pixel and n < 2
            before = scene.area(changes[0][0]) if counted else None
            for change in changes:
                scene.change(*change)
            run.control.request("display_counters", device=device, clear=True)
            run.go(n + 1)
            run.expect("changed %d" % n, timeout=60)
            if counted:
                after = scene.area(changes[0][0])
                pixels = (clipped_size(before, width, height) + clipped_size(after, width, height) if n == 0 else
                          clipped_size(union(before, after), width, height))
                counters = run.control.request("display_counters", device=device)["counters"]
                checks.equal(counters["pixel_bytes"], bytes_per_pixel * pixels,
                             "%s bytes sent after change %d" % (tag, n))
            run.control.request("screenshot", device=device, path=shot)
            compare(checks, shot, scene.render(width, height, on_panel), "%s scene after change %d" % (tag, n))
        for n, rotation in enumerate(rotations):
            run.go(len(CHANGES) + 1 + n)
            run.expect("rotation %d" % rotation, timeout=120)
            run.control.request("screenshot", device=device, path=shot)
            compare(checks, shot, scene.render(width, height, on_panel, rotation),
                    "%s scene at rotation %d" % (tag, rotation))
        run.go(len(CHANGES) + 1 + len(rotations), last=True)
        status, _, err = run.finish()
        checks.equal(status, 0, "%s exit status (%s)" % (tag, err.strip()))
    finally:
        run.kill()


def main():
    ondrel = sys.argv[1]
    checks = Checks()
    check_models(checks)
    with tempfile.TemporaryDirectory(prefix="ondrel-vectorio-") as work:
        for panel in PANELS:
            panel_run(checks, ondrel, work, *panel)
    return checks.report("display_vectorio")


if __name__ == "__main__":
    sys.exit(main())
