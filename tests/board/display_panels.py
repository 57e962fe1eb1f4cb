#!/usr/bin/env python3
"""Displays on simulated panels, seen from outside the board: a scene of tile grids (a tiled background, a sprite
sheet with a transparent colour, a scaled nested group, flipped grids, a grid transposed and flipped both ways
inside two nested groups) is drawn on an ST7789 over FourWire with a data/command line, again at rotations 90,
180, 270 and back at 0, and on the same panel in its 3-wire 9-bit mode; each picture the control socket saves
is compared pixel by pixel with Pillow's rendering of the same scene description. After one tile changes, only
that tile's pixel bytes cross the wire, in one memory write that the control socket reports as one frame
event. An SSD1306 over I2C draws a 1-bit scene the same way (two bands of 32 rows), and an ILI9341 written
through memory access control's row/column exchange draws a 320x240 scene in one band per row. An
I2CDisplayBus at an address with nothing wired is refused and leaves the bus slot free; dirty areas cut into
bands and clipped to whole OLED pages send only the bytes their bands hold.

Usage: display_panels.py <ondrel>
"""
import os
import sys
import tempfile

from hardware_board import Checks, WiredRun

try:
    from PIL import Image
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")
    from PIL import Image

# The scene, shared by the board program (as Python source) and the Pillow rendering below.
SCENE = """
COLORS = [0x000000, 0xF80000, 0x00FC00, 0x0000F8, 0xF8FC00, 0x800480, 0x08FCF8, 0xF8F8F8]
def bg_value(x, y):
    return 5 if (x + y) % 8 < 4 else 3
def sheet_value(x, y):
    # Two 8x8 tiles side by side; 0 is the transparent colour.
    t, lx = divmod(x, 8)
    if lx == 0 or y == 0:
        return 0
    return 1 + (lx * (t + 1) + y * 3) % 7
SPRITES = [0, 1, 1, 0, 0, 1]   # a 3 x 2 grid of tiles
NESTED_Y = 30                  # the scaled group's place: on both panels
TURNED = [1, 0, 1]             # a 3 x 1 grid, transposed and flipped both ways inside two nested groups
"""
exec(SCENE)

PROGRAM_SCENE = SCENE + """
import displayio
def make_bitmap(w, h, fn, n):
    b = displayio.Bitmap(w, h, n)
    for y in range(h):
        for x in range(w):
            b[x, y] = fn(x, y)
    return b
pal = displayio.Palette(8)
for i, c in enumerate(COLORS):
    pal[i] = c
spal = displayio.Palette(8)
for i, c in enumerate(COLORS):
    spal[i] = c
spal.make_transparent(0)
bg = displayio.TileGrid(make_bitmap(8, 8, bg_value, 8), pixel_shader=pal, width=30, height=30, tile_width=8,
                        tile_height=8)
sheet = make_bitmap(16, 8, sheet_value, 8)
grid = displayio.TileGrid(sheet, pixel_shader=spal, width=3, height=2, tile_width=8, tile_height=8, x=10, y=12)
for i, t in enumerate(SPRITES):
    grid[i] = t
flipped = displayio.TileGrid(sheet, pixel_shader=spal, width=2, height=1, tile_width=8, tile_height=8, x=60, y=20)
flipped[1] = 1
flipped.flip_x = True
flipped.flip_y = True
inner = displayio.Group(x=5, y=3)
inner.append(displayio.TileGrid(sheet, pixel_shader=spal, width=2, height=1, tile_width=8, tile_height=8, x=2))
inner[0][1] = 1
outer = displayio.Group(scale=3, x=40, y=NESTED_Y)
outer.append(inner)
turned = displayio.TileGrid(sheet, pixel_shader=spal, width=3, height=1, tile_width=8, tile_height=8, x=1)
for i, t in enumerate(TURNED):
    turned[i] = t
turned.transpose_xy = True
turned.flip_x = True
turned.flip_y = True
turned_inner = displayio.Group(x=4, y=2)
turned_inner.append(turned)
turned_outer = displayio.Group(scale=2, x=100, y=20)
turned_outer.append(turned_inner)
root = displayio.Group()
for layer in (bg, grid, flipped, outer, turned_outer):
    root.append(layer)
"""

ST7789_INIT = ("bytes([0x01, 0x80, 150, 0x11, 0x80, 255, 0x3A, 0x81, 0x55, 10, 0x36, 0x01, 0x00, "
               "0x20, 0x00, 0x13, 0x80, 10, 0x29, 0x80, 255])")


def rgb565_on_glass(c):
    """What the panel shows for a colour sent as RGB565: truncated to 5/6/5 bits, widened again by the
    panel's DAC repeating the top bits."""
    r, g, b = (c >> 19) & 0x1F, (c >> 10) & 0x3F, (c >> 3) & 0x1F
    return (r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2)


def grid_image(fn, tile_w, tile_h, tiles, cols, rows, colors, transparent):
    """A tile grid as an RGBA image (tile t takes columns t*tile_w.. of its sheet)."""
    im = Image.new("RGBA", (cols * tile_w, rows * tile_h))
    for i, t in enumerate(tiles):
        gx, gy = i % cols, i // cols
        for y in range(tile_h):
            for x in range(tile_w):
                v = fn(t * tile_w + x, y)
                a = 0 if v == transparent else 255
                im.putpixel((gx * tile_w + x, gy * tile_h + y), colors[v] + (a,))
    return im


def render_scene(size, colors, rotation=0, height=None):
    height = height or size
    # Drawn on a larger canvas so that layers reaching past the panel's edge are clipped by the crop below.
    canvas = Image.new("RGBA", (size + 64, height + 64), (0, 0, 0, 255))
    bg = grid_image(bg_value, 8, 8, [0] * 900, 30, 30, colors, None)
    canvas.alpha_composite(bg.crop((0, 0, size, height)), (0, 0))
    canvas.alpha_composite(grid_image(sheet_value, 8, 8, SPRITES, 3, 2, colors, 0), (10, 12))
    flipped = grid_image(sheet_value, 8, 8, [0, 1], 2, 1, colors, 0)
    flipped = flipped.transpose(Image.FLIP_LEFT_RIGHT).transpose(Image.FLIP_TOP_BOTTOM)
    canvas.alpha_composite(flipped, (60, 20))
    nested = grid_image(sheet_value, 8, 8, [0, 1], 2, 1, colors, 0).resize((48, 24), Image.NEAREST)
    # outer (40, 120) scale 3; inner group at (5, 3), its grid at x = 2: both offsets scaled by 3.
    canvas.alpha_composite(nested, (40 + 3 * (5 + 2), NESTED_Y + 3 * 3))
    # The flips act in the grid's own coordinates, then the transposition exchanges its axes: the 24x8 grid
    # shows 8 wide and 24 tall, doubled by the outer group's scale, at 2 * (inner + grid offset).
    turned = grid_image(sheet_value, 8, 8, TURNED, 3, 1, colors, 0)
    turned = turned.transpose(Image.FLIP_LEFT_RIGHT).transpose(Image.FLIP_TOP_BOTTOM).transpose(Image.TRANSPOSE)
    canvas.alpha_composite(turned.resize((16, 48), Image.NEAREST), (100 + 2 * (4 + 1), 20 + 2 * 2))
    canvas = canvas.crop((0, 0, size, height))
    # Where user (x, y) lands on the native RAM, as the PIL turn that takes the user picture there.
    turn = {90: Image.ROTATE_270, 180: Image.ROTATE_180, 270: Image.ROTATE_90}.get(rotation)
    if turn is not None:
        canvas = canvas.transpose(turn)
    return canvas.convert("RGB")


def compare(checks, path, want, what):
    got = Image.open(path).convert("RGB")
    checks.equal(got.size, want.size, what + ": size")
    if got.size != want.size:
        return
    diffs = [(x, y) for y in range(want.size[1]) for x in range(want.size[0])
             if got.getpixel((x, y)) != want.getpixel((x, y))]
    checks.check(not diffs, "%s: %d pixels differ, first at %r: got %r want %r" % (
        what, len(diffs), diffs[:1], got.getpixel(diffs[0]) if diffs else None,
        want.getpixel(diffs[0]) if diffs else None))


TFT_PROGRAM = """
import board, displayio, fourwire, busdisplay
displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), COMMAND_ARG chip_select=board.D10, reset=board.D8, baudrate=32000000)
d = busdisplay.BusDisplay(bus, INIT_SEQUENCE, width=240, height=240, auto_refresh=False)
""" + PROGRAM_SCENE + """
d.root_group = root
d.refresh()
print("drawn")
step(1)
grid[4] = 0
d.refresh()
print("tile")
step(2)
d.rotation = 90
d.refresh()
print("rotated")
step(3)
for n, rotation in enumerate(() if THREE_WIRE else (180, 270, 0), start=3):
    d.rotation = rotation
    d.refresh()
    print("rotation", rotation)
    step(n + 1)
"""


def tft_run(checks, ondrel, work, three_wire):
    dc_key = "" if three_wire else 'dc = "D9"\n'
    wiring = '[[spi]]\nname = "tft"\nmodel = "st7789"\ncs = "D10"\nreset = "D8"\n' + dc_key
    program = TFT_PROGRAM.replace("COMMAND_ARG", "" if three_wire else "command=board.D9,").replace(
        "INIT_SEQUENCE", ST7789_INIT).replace("THREE_WIRE", str(three_wire))
    tag = "3-wire" if three_wire else "4-wire"
    colors = [rgb565_on_glass(c) for c in COLORS]
    run = WiredRun(ondrel, program, wiring)
    try:
        run.control.subscribe(["frames"])
        run.go(0)
        run.expect("drawn", timeout=120)
        shot = os.path.join(work, "tft.png")
        run.control.request("screenshot", device="tft", path=shot)
        compare(checks, shot, render_scene(240, colors), tag + " scene")
        run.control.request("display_counters", device="tft", clear=True)
        list(run.control.events(timeout=0.3))
        run.go(1)
        run.expect("tile", timeout=60)
        frames = [e for e in run.control.events(timeout=0.5) if e["event"] == "frame"]
        checks.equal([e["device"] for e in frames], ["tft"], tag + " frame events of the tile's refresh")
        counters = run.control.request("display_counters", device="tft")["counters"]
        # One 8x8 tile of 16-bit pixels.
        checks.equal(counters["pixel_bytes"], 8 * 8 * 2, tag + " bytes after one tile changed")
        run.control.request("screenshot", device="tft", path=shot)
        global SPRITES
        saved = SPRITES
        SPRITES = saved[:4] + [0] + saved[5:]
        compare(checks, shot, render_scene(240, colors), tag + " scene after the tile change")
        run.go(2)
        run.expect("rotated", timeout=120)
        run.control.request("screenshot", device="tft", path=shot)
        compare(checks, shot, render_scene(240, colors, rotation=90), tag + " scene at rotation 90")
        if not three_wire:
            for n, rotation in enumerate((180, 270, 0), start=3):
                run.go(n)
                run.expect("rotation %d" % rotation, timeout=120)
                run.control.request("screenshot", device="tft", path=shot)
                compare(checks, shot, render_scene(240, colors, rotation=rotation),
                        "%s scene at rotation %d" % (tag, rotation))
            SPRITES = saved
            run.go(6, last=True)
        else:
            SPRITES = saved
            run.go(3, last=True)
        status, _, err = run.finish()
        checks.equal(status, 0, tag + " exit status (%s)" % err.strip())
    finally:
        run.kill()


OLED_PROGRAM = """
import board, displayio, i2cdisplaybus, busdisplay
displayio.release_displays()
try:
    i2cdisplaybus.I2CDisplayBus(board.I2C(), device_address=0x3D)
except ValueError as e:
    print("missing:", e)
bus = i2cdisplaybus.I2CDisplayBus(board.I2C(), device_address=0x3C)
# The SSD1306 datasheet's power-up sequence, horizontal addressing, no segment remap or COM flip. Its RAM
# bytes hold 8 rows with the top one in bit 0: the first pixel of a byte in the least significant bit.
INIT = bytes([0xAE, 0, 0xD5, 1, 0x80, 0xA8, 1, 0x3F, 0xD3, 1, 0x00, 0x40, 0, 0x8D, 1, 0x14, 0x20, 1, 0x00,
              0xA0, 0, 0xC0, 0, 0xDA, 1, 0x12, 0x81, 1, 0xCF, 0xD9, 1, 0xF1, 0xDB, 1, 0x40, 0xA4, 0, 0xA6, 0,
              0xAF, 0])
d = busdisplay.BusDisplay(bus, INIT, width=128, height=64, color_depth=1, grayscale=True,
                          pixels_in_byte_share_row=False, data_as_commands=True, set_column_command=0x21,
                          set_row_command=0x22, single_byte_bounds=True, reverse_pixels_in_byte=False,
                          auto_refresh=False)
""" + PROGRAM_SCENE + """
d.root_group = root
d.refresh()
print("drawn")
step(1)
dots = displayio.Bitmap(4, 8, 2)
dots_palette = displayio.Palette(2)
dots_palette[1] = 0xFFFFFF
dots_palette.make_transparent(0)
root.append(displayio.TileGrid(dots, pixel_shader=dots_palette, x=20, y=3))
d.refresh()
print("dots grid")
step(2)
dots[0, 0] = 1
dots[3, 6] = 1
d.refresh()
print("dots")
step(3)
"""


def oled_run(checks, ondrel, work):
    global COLORS
    wiring = '[[i2c]]\nname = "oled"\nmodel = "ssd1306"\naddress = 0x3C\n'
    run = WiredRun(ondrel, OLED_PROGRAM, wiring)
    try:
        run.go(0)
        checks.equal(run.expect("missing:"), "Unable to find I2C Display at 3d", "ssd1306 at an empty address")
        run.expect("drawn", timeout=120)
        shot = os.path.join(work, "oled.png")
        run.control.request("screenshot", device="oled", path=shot)
        # A pixel is lit when its colour's luma reaches the middle of the range (displayio's 1-bit grey).
        def lit(c):
            r, g, b = (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF
            return (255, 255, 255) if (r * 19595 + g * 38470 + b * 7471) >> 16 >= 128 else (0, 0, 0)
        want = render_scene(128, [lit(c) for c in COLORS], height=64)
        compare(checks, shot, want, "ssd1306 scene")
        counters = run.control.request("display_counters", device="oled")["counters"]
        # 128 x 64 at 1 bit packed vertically: two bands of 32 rows, 512 bytes each.
        checks.equal((counters["frames"], counters["pixel_bytes"]), (2, 1024), "ssd1306 bands of a full refresh")
        run.go(1)
        run.expect("dots grid", timeout=60)
        run.control.request("display_counters", device="oled", clear=True)
        run.go(2)
        run.expect("dots", timeout=60)
        counters = run.control.request("display_counters", device="oled")["counters"]
        # Rows 3..9 of columns 20..23 changed: clipped to whole 8-row pages, rows 0..16, one band of 4 x 2 bytes.
        checks.equal((counters["frames"], counters["pixel_bytes"]), (1, 8), "ssd1306 band of a clipped area")
        run.control.request("screenshot", device="oled", path=shot)
        for dot in ((20, 3), (23, 9)):
            want.putpixel(dot, (255, 255, 255))
        compare(checks, shot, want, "ssd1306 scene with two dots")
        run.go(3, last=True)
        status, _, err = run.finish()
        checks.equal(status, 0, "ssd1306 exit status (%s)" % err.strip())
    finally:
        run.kill()


ILI9341_PROGRAM = """
import board, displayio, fourwire, busdisplay
displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), command=board.D9, chip_select=board.D10, baudrate=32000000)
# Memory access control 0x20 (MV): the 240x320 portrait RAM written as 320 columns by 240 rows.
d = busdisplay.BusDisplay(bus, bytes([0x01, 0x80, 5, 0x11, 0x80, 5, 0x3A, 0x01, 0x55, 0x36, 0x01, 0x20, 0x29, 0x00]),
                          width=320, height=240, auto_refresh=False)
""" + PROGRAM_SCENE + """
d.root_group = root
d.refresh()
print("drawn")
step(1)
grid[0] = 1
grid[4] = 1
d.refresh()
print("square")
step(2)
grid[0] = 0
grid[5] = 0
d.refresh()
print("wide")
step(3)
"""


def ili9341_run(checks, ondrel, work):
    wiring = '[[spi]]\nname = "tft"\nmodel = "ili9341"\ncs = "D10"\ndc = "D9"\n'
    run = WiredRun(ondrel, ILI9341_PROGRAM, wiring)
    try:
        run.go(0)
        run.expect("drawn", timeout=120)
        shot = os.path.join(work, "ili9341.png")
        run.control.request("screenshot", device="tft", path=shot)
        # The RAM is portrait: logical (x, y) under MV sits at RAM column y, row x.
        want = render_scene(320, [rgb565_on_glass(c) for c in COLORS], height=240).transpose(Image.TRANSPOSE)
        compare(checks, shot, want, "ili9341 scene under MV")
        counters = run.control.request("display_counters", device="tft")["counters"]
        # A 320-pixel row of 16-bit pixels is more than a 512-byte band holds: one band per row.
        checks.equal((counters["frames"], counters["pixel_bytes"]), (240, 320 * 240 * 2),
                     "ili9341 bands of a full refresh")
        # Two changed tiles make one dirty rectangle: 16 x 16 = 256 pixels fit one band; 24 x 16 do not, and
        # go in bands of 256 / 24 = 10 rows.
        for n, what, want in ((1, "square", (1, 16 * 16 * 2)), (2, "wide", (2, 24 * 16 * 2))):
            run.control.request("display_counters", device="tft", clear=True)
            run.go(n)
            run.expect(what, timeout=60)
            counters = run.control.request("display_counters", device="tft")["counters"]
            checks.equal((counters["frames"], counters["pixel_bytes"]), want, "ili9341 bands of the %s area" % what)
        run.go(3, last=True)
        status, _, err = run.finish()
        checks.equal(status, 0, "ili9341 exit status (%s)" % err.strip())
    finally:
        run.kill()


def main():
    ondrel = sys.argv[1]
    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="ondrel-display-") as work:
        tft_run(checks, ondrel, work, three_wire=False)
        tft_run(checks, ondrel, work, three_wire=True)
        oled_run(checks, ondrel, work)
        ili9341_run(checks, ondrel, work)
    return checks.report("display_panels")


if __name__ == "__main__":
    sys.exit(main())
