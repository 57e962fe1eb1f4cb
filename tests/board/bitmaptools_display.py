#!/usr/bin/env python3
"""bitmaptools seen from outside the board. A program draws into a 240x240 bitmap shown on an ST7789 over
FourWire (rectangle fills, lines, a polygon, circles, flood fills inside them, copies with a skip value and
within the bitmap itself, a rotated and scaled copy, values from an array, rows read from an in-memory file,
recolouring) beside two RGB565 bitmaps shown through a colour converter (a blend of two gradients and a
dithered gradient); the panel's picture is compared pixel by pixel with the same scene drawn here: lines with
Pillow's ImageDraw where it agrees with the board's stepping rule and with the models of gen_bitmaptools
(tests/py/bitmaptools) for the rest. One more line then sends only its bounding box's pixels.
Then CTRL-C arrives during a flood fill of a 4000x4000 bitmap (in a larger arena, so that the fill lasts
seconds): the program's KeyboardInterrupt handler sees the start point filled and the far corners not.

Usage: bitmaptools_display.py <ondrel>
"""
import importlib.machinery
import importlib.util
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from display_panels import COLORS, ST7789_INIT, compare, rgb565_on_glass  # noqa: E402
from hardware_board import Checks, WiredRun  # noqa: E402

try:
    from PIL import Image
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")
    from PIL import Image

_loader = importlib.machinery.SourceFileLoader(
    "gen_bitmaptools", os.path.join(HERE, "..", "py", "bitmaptools", "gen_bitmaptools"))
_spec = importlib.util.spec_from_loader("gen_bitmaptools", _loader)
models = importlib.util.module_from_spec(_spec)
_loader.exec_module(models)

WIRING = '[[spi]]\nname = "tft"\nmodel = "st7789"\ncs = "D10"\ndc = "D9"\nreset = "D8"\n'

# The operations, shared by the board program (as Python source) and the model below.
SCENE = """
W = H = 240
LINES = [(0, 0, 239, 239), (239, 0, 0, 239), (10, 200, 200, 190), (5, 5, 60, 220), (230, 10, 130, 235),
         (-40, 120, 300, 100), (120, -20, 121, 260), (0, 0, 3, 1), (13, 2, 2, 16), (6, 3, 22, 4), (1, 9, 9, 11)]
POLYGON = ([150, 230, 210, 160], [20, 40, 90, 70])
CIRCLES = [(120, 120, 50, 4), (120, 120, 30, 5), (40, 200, 25, 6)]
FLOODS = [(110, 140, 6), (85, 125, 3), (40, 200, 2)]
SPRITE = (16, 12)
def sprite_value(x, y):
    return (x * 3 + y * 5) % 8
BLITS = [(180, 150, {"skip_source_index": 0}), (232, 232, {})]
SELF_BLIT = (25, 35, 20, 30, 90, 70)
ROTOZOOM = {"ox": 60, "oy": 60, "angle": 0.5, "scale": 2.0, "skip_index": 0}
ARRAY = (100, 5, 130, 15)
def array_value(i):
    return (i * 7) % 256
ROWS = (20, 10)   # a 4-bit bitmap read from bytes, pixels from the high end of each byte
def row_value(x, y):
    return (x + 2 * y) % 8
ROWS_AT = (200, 222)
RECOLOUR = (2, 7)
BLEND_SIZE = (64, 48)
def gradient_1(x, y):
    return ((x * 31 // 63) << 11) | ((y * 63 // 47) << 5)
def gradient_2(x, y):
    return (((63 - x) * 31 // 63) | ((x * 63 // 63) << 5)) & 0xFFFF
BLEND_AT = (170, 100)
DITHER_AT = (170, 160)
"""
exec(SCENE)

PROGRAM = """
import array, io
import board, displayio, fourwire, busdisplay, bitmaptools
displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), command=board.D9, chip_select=board.D10, reset=board.D8, baudrate=32000000)
d = busdisplay.BusDisplay(bus, INIT_SEQUENCE, width=240, height=240, auto_refresh=False)
COLORS = COLOR_LIST
""".replace("INIT_SEQUENCE", ST7789_INIT).replace("COLOR_LIST", repr(COLORS)) + SCENE + """
pal = displayio.Palette(8)
for i, c in enumerate(COLORS):
    pal[i] = c
b = displayio.Bitmap(W, H, 8)
bitmaptools.fill_region(b, 0, 0, W, H, 1)
bitmaptools.fill_region(b, 90, 70, 20, 30, 2)
for i, s in enumerate(LINES):
    bitmaptools.draw_line(b, *s, 3 + i % 5)
bitmaptools.draw_polygon(b, array.array("h", POLYGON[0]), array.array("h", POLYGON[1]), 7)
for c in CIRCLES:
    bitmaptools.draw_circle(b, *c)
for f in FLOODS:
    bitmaptools.boundary_fill(b, *f)
sprite = displayio.Bitmap(SPRITE[0], SPRITE[1], 8)
for y in range(SPRITE[1]):
    for x in range(SPRITE[0]):
        sprite[x, y] = sprite_value(x, y)
for x, y, kw in BLITS:
    bitmaptools.blit(b, sprite, x, y, **kw)
bitmaptools.blit(b, b, *SELF_BLIT)
bitmaptools.rotozoom(b, sprite, **ROTOZOOM)
n = (ARRAY[2] - ARRAY[0]) * (ARRAY[3] - ARRAY[1])
bitmaptools.arrayblit(b, bytes(array_value(i) for i in range(n)), *ARRAY)
rows = displayio.Bitmap(ROWS[0], ROWS[1], 8)
data = bytearray()
for y in range(ROWS[1]):
    for x in range(0, ROWS[0], 2):
        data.append(row_value(x, y) << 4 | row_value(x + 1, y))
bitmaptools.readinto(rows, io.BytesIO(data), 4, reverse_pixels_in_element=True)
bitmaptools.blit(b, rows, *ROWS_AT)
bitmaptools.replace_color(b, *RECOLOUR)

def picture(fn):
    p = displayio.Bitmap(BLEND_SIZE[0], BLEND_SIZE[1], 65536)
    for y in range(BLEND_SIZE[1]):
        for x in range(BLEND_SIZE[0]):
            p[x, y] = fn(x, y)
    return p
g1, g2 = picture(gradient_1), picture(gradient_2)
blend = displayio.Bitmap(BLEND_SIZE[0], BLEND_SIZE[1], 65536)
bitmaptools.alphablend(blend, g1, g2, displayio.Colorspace.RGB565, 0.75, 0.5)
dithered = displayio.Bitmap(BLEND_SIZE[0], BLEND_SIZE[1], 65536)
bitmaptools.dither(dithered, g1, displayio.Colorspace.RGB565, bitmaptools.DitherAlgorithm.FloydStenberg)
cc = displayio.ColorConverter(input_colorspace=displayio.Colorspace.RGB565)
root = displayio.Group()
root.append(displayio.TileGrid(b, pixel_shader=pal))
root.append(displayio.TileGrid(blend, pixel_shader=cc, x=BLEND_AT[0], y=BLEND_AT[1]))
root.append(displayio.TileGrid(dithered, pixel_shader=cc, x=DITHER_AT[0], y=DITHER_AT[1]))
d.root_group = root
d.refresh()
print("drawn")
step(1)
bitmaptools.draw_line(b, 10, 200, 40, 210, 3)
d.refresh()
print("line")
step(2)
"""


def draw_lines(grid, segments, value):
    """Lines into the model grid: Pillow's pixels where Pillow agrees with the stepping rule, else the rule's."""
    for s in segments:
        pillow = models.pillow_lines([s], W, H)
        stepped = models.model_lines([s], W, H)
        for (x, y) in (pillow if pillow == stepped else stepped):
            grid[y][x] = value


def expected_scene():
    g = models.blank(W, H, 1)
    for y in range(30, 70):
        for x in range(20, 90):
            g[y][x] = 2
    for i, s in enumerate(LINES):
        draw_lines(g, [s], 3 + i % 5)
    xs, ys = POLYGON
    pts = list(zip(xs, ys))
    draw_lines(g, [pts[i] + pts[(i + 1) % len(pts)] for i in range(len(pts))], 7)
    for (x, y, r, v) in CIRCLES:
        models.grid_of(models.circle_model(x, y, r), W, H, v, g)
    for (x, y, v) in FLOODS:
        models.flood_model(g, x, y, v)
    sprite = [[sprite_value(x, y) for x in range(SPRITE[0])] for y in range(SPRITE[1])]
    for x, y, kw in BLITS:
        models.blit_model(g, sprite, x, y, **kw)
    models.blit_model(g, g, *SELF_BLIT)
    models.rotozoom_model(g, sprite, **ROTOZOOM)
    x1, y1, x2, y2 = ARRAY
    i = 0
    for y in range(y1, y2):
        for x in range(x1, x2):
            g[y][x] = array_value(i) & 15  # masked to the bitmap's 4 bits
            i += 1
    rows = [[row_value(x, y) for x in range(ROWS[0])] for y in range(ROWS[1])]
    models.blit_model(g, rows, *ROWS_AT)
    g = [[RECOLOUR[1] if v == RECOLOUR[0] else v for v in row] for row in g]
    im = Image.new("RGB", (W, H))
    # Values past the palette's 8 entries are not drawn: the panel shows black there.
    glass = [rgb565_on_glass(c) for c in COLORS] + [(0, 0, 0)] * 8
    for y in range(H):
        for x in range(W):
            im.putpixel((x, y), glass[g[y][x]])
    # The RGB565 pictures pass the converter unchanged: RGB565 to RGB888 and back gives the same value.
    bw, bh = BLEND_SIZE
    g1 = [[gradient_1(x, y) for x in range(bw)] for y in range(bh)]
    g2 = [[gradient_2(x, y) for x in range(bw)] for y in range(bh)]
    blend = models.alphablend_model(models.blank(bw, bh), g1, g2, "RGB565", 0.75, 0.5)
    dithered = models.dither_model(g1, "RGB565", True, 0xFFFF)
    for pic, (ox, oy) in ((blend, BLEND_AT), (dithered, DITHER_AT)):
        for y in range(bh):
            for x in range(bw):
                if ox + x < W and oy + y < H:
                    im.putpixel((ox + x, oy + y), glass565(pic[y][x]))
    return im


def glass565(v):
    r, g, b = v >> 11, (v >> 5) & 63, v & 31
    return (r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2)


def golden(checks, ondrel, work):
    run = WiredRun(ondrel, PROGRAM, WIRING)
    try:
        run.go(0)
        run.expect("drawn", timeout=120)
        shot = os.path.join(work, "tools.png")
        run.control.request("screenshot", device="tft", path=shot)
        want = expected_scene()
        compare(checks, shot, want, "bitmap tools scene")
        run.control.request("display_counters", device="tft", clear=True)
        run.go(1)
        run.expect("line", timeout=60)
        counters = run.control.request("display_counters", device="tft")["counters"]
        # The line's bounding box: columns 10..40, rows 200..210, 16-bit pixels.
        checks.equal(counters["pixel_bytes"], 31 * 11 * 2, "bytes sent after one line")
        run.go(2, last=True)
        status, _, err = run.finish()
        checks.equal(status, 0, "exit status (%s)" % err.strip())
    finally:
        run.kill()


FILL_PROGRAM = """
import bitmaptools, displayio
b = displayio.Bitmap(4000, 4000, 2)
print("filling")
try:
    bitmaptools.boundary_fill(b, 2000, 2000, 1)
    print("finished")
except KeyboardInterrupt:
    print("interrupted", b[2000, 2000], b[0, 0], b[3999, 3999], b[0, 3999])
"""


def interrupted_fill(checks, ondrel, work):
    prog = os.path.join(work, "fill.py")
    with open(prog, "w") as f:
        f.write(FILL_PROGRAM)
    proc = subprocess.Popen([ondrel, "run", prog, "--arena", str(8 * 1024 * 1024)], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=dict(os.environ, ONDREL_HOME=work))
    try:
        line = proc.stdout.readline()
        checks.equal(line.strip(), b"filling", "the fill started")
        time.sleep(0.3)
        proc.stdin.write(b"\x03")
        proc.stdin.flush()
        out, err = proc.communicate(timeout=120)
        checks.equal(out.decode().replace("\r\n", "\n"), "interrupted 1 0 0 0\n", "output after CTRL-C (%s)" % err)
        checks.equal(proc.returncode, 0, "exit status after the handled interrupt")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def main():
    ondrel = sys.argv[1]
    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="ondrel-bitmaptools-") as work:
        golden(checks, ondrel, work)
        interrupted_fill(checks, ondrel, work)
    return checks.report("bitmaptools_display")


if __name__ == "__main__":
    sys.exit(main())
