#!/usr/bin/env python3
"""Display refresh benchmark: full-screen refreshes of a 240x240 RGB565 ST7789 on 32 MHz SPI (a full-screen
8-bit bitmap with a 256-colour palette) and of a 128x64 SSD1306 on 100 kHz I2C, each beside the wire time
its panel counted for the same bytes at the bus clock (for the TFT, 115,200 pixel bytes take 28.8 ms);
then a 16x16 sprite moving 4 pixels a frame: the pixel bytes each partial refresh sends (the union of the
old and new places, 20x16 pixels). The host CPython's reference in the same run: Pillow converting the same
palette image into RGB565 bytes, the compositing work of one full frame without a wire.

The board runs one program with both panels wired (`--wiring`); the benchmark reads the panels' counters
through the control socket between items (a connected client keeps the board in real time). Each timed
item runs at least half a second of the board's clock.

usage: bench/display_refresh.py --ondrel build-rel/sim/host/ondrel   (a -DCMAKE_BUILD_TYPE=Release build)
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "board"))
from hardware_board import WiredRun  # noqa: E402

try:
    from PIL import Image
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")
    from PIL import Image

MIN_NS = 500_000_000

TFT_WIRING = """
[[spi]]
name = "tft"
model = "st7789"
cs = "D10"
dc = "D9"
reset = "D8"
"""
WIRING = TFT_WIRING + """
[[i2c]]
name = "oled"
model = "ssd1306"
address = 0x3C
"""

# The start of a program on the TFT: timed(label, refresh) repeats a refresh for at least MIN_NS of the board's
# clock and prints "=label frames nanoseconds"; `d` is the 240x240 display, refreshed only when asked.
TFT_SETUP = """
import board, displayio, fourwire, busdisplay, time

def timed(label, refresh):
    n = 0
    t0 = time.monotonic_ns()
    while True:
        refresh()
        n += 1
        dt = time.monotonic_ns() - t0
        if dt >= MIN_NS:
            break
    print("=%s %d %d" % (label, n, dt))

displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), command=board.D9, chip_select=board.D10, reset=board.D8, baudrate=32000000)
d = busdisplay.BusDisplay(bus, bytes([0x01, 0x80, 150, 0x11, 0x80, 255, 0x3A, 0x81, 0x55, 10, 0x29, 0x80, 10]),
                          width=240, height=240, auto_refresh=False)
""".replace("MIN_NS", str(MIN_NS))

PROGRAM = TFT_SETUP + """
import i2cdisplaybus
bmp = displayio.Bitmap(240, 240, 256)
for y in range(240):
    for x in range(0, 240, 8):
        bmp[x, y] = (x + y) & 255
pal = displayio.Palette(256)
for i in range(256):
    pal[i] = (i << 16) | ((255 - i) << 8) | (i * 7 & 255)
g = displayio.Group()
g.append(displayio.TileGrid(bmp, pixel_shader=pal))
d.root_group = g
d.refresh()
print("=tft-ready 0 0")
step(1)
def full():
    d.root_group = None
    d.root_group = g
    d.refresh()
timed("tft-full", full)
sprite_bmp = displayio.Bitmap(16, 16, 2)
sprite_bmp.fill(1)
sp = displayio.Palette(2)
sp[1] = 0xFFFFFF
sprite = displayio.TileGrid(sprite_bmp, pixel_shader=sp, x=0, y=100)
g.append(sprite)
d.refresh()
print("=sprite-ready 0 0")
step(2)
for k in range(40):
    sprite.x = 4 * (k + 1)
    d.refresh()
print("=sprite 40 0")
step(3)
displayio.release_displays()
obus = i2cdisplaybus.I2CDisplayBus(board.I2C(), device_address=0x3C)
o = busdisplay.BusDisplay(obus, bytes([0xAE, 0, 0x8D, 1, 0x14, 0x20, 1, 0x00, 0xAF, 0]), width=128, height=64,
                          color_depth=1, grayscale=True, pixels_in_byte_share_row=False, data_as_commands=True,
                          set_column_command=0x21, set_row_command=0x22, single_byte_bounds=True,
                          auto_refresh=False)
og = displayio.Group()
ob = displayio.Bitmap(128, 64, 2)
for x in range(128):
    ob[x, x // 2] = 1
op = displayio.Palette(2)
op[1] = 0xFFFFFF
og.append(displayio.TileGrid(ob, pixel_shader=op))
o.root_group = og
o.refresh()
print("=oled-ready 0 0")
step(4)
def ofull():
    o.root_group = None
    o.root_group = og
    o.refresh()
timed("oled-full", ofull)
step(5)
displayio.release_displays()
"""


def rgb565_bytes(rgb):
    """RGB888 bytes as the big-endian RGB565 bytes a panel is sent."""
    out = bytearray(len(rgb) // 3 * 2)
    out[0::2] = bytes((r & 0xF8) | (g >> 5) for r, g in zip(rgb[0::3], rgb[1::3]))
    out[1::2] = bytes(((g << 3) & 0xE0) | (b >> 3) for g, b in zip(rgb[1::3], rgb[2::3]))
    return out


def host_seconds_per_frame(frame):
    """Runs frame() again and again for at least half a second; answers the seconds one call took."""
    n = 0
    t0 = time.perf_counter()
    while True:
        frame()
        n += 1
        dt = time.perf_counter() - t0
        if dt >= 0.5:
            return dt / n


def host_reference():
    """Pillow turning the same 240x240 palette image into RGB565 bytes, repeated for half a second."""
    im = Image.new("P", (240, 240))
    im.putdata([((x // 8 * 8) + y) & 255 if x % 8 == 0 else 0 for y in range(240) for x in range(240)])
    im.putpalette([v for i in range(256) for v in (i, 255 - i, i * 7 & 255)])
    return host_seconds_per_frame(lambda: rgb565_bytes(im.convert("RGB").tobytes()))


def figures(run, label):
    text = run.expect("=" + label)
    n, dt = (int(v) for v in text.split())
    return n, dt


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ondrel", required=True)
    args = ap.parse_args()
    run = WiredRun(args.ondrel, PROGRAM, WIRING)
    try:
        run.go(0)
        run.expect("=tft-ready", timeout=120)
        run.control.request("display_counters", device="tft", clear=True)
        run.go(1)
        n, dt = figures(run, "tft-full")
        c = run.control.request("display_counters", device="tft", clear=True)["counters"]
        print("ST7789 240x240 RGB565, 32 MHz SPI, full refresh: %.1f ms a frame (%.1f frames/s); wire time of "
              "its bytes %.1f ms a frame (%d pixel bytes, %d bytes in all a frame)" % (
                  dt / n / 1e6, n * 1e9 / dt, c["wire_ns"] / n / 1e6, c["pixel_bytes"] // n, c["bytes"] // n))
        print("  wire limit of 115,200 pixel bytes at 32 MHz: 28.8 ms")
        run.expect("=sprite-ready")
        run.control.request("display_counters", device="tft", clear=True)
        run.go(2)
        run.expect("=sprite 40")
        c = run.control.request("display_counters", device="tft", clear=True)["counters"]
        print("moving 16x16 sprite, 4 px a frame: %d pixel bytes a refresh (20x16 RGB565 = 640), %.2f ms wire time"
              % (c["pixel_bytes"] // 40, c["wire_ns"] / 40 / 1e6))
        run.go(3)
        run.expect("=oled-ready")
        run.control.request("display_counters", device="oled", clear=True)
        run.go(4)
        n, dt = figures(run, "oled-full")
        c = run.control.request("display_counters", device="oled", clear=True)["counters"]
        print("SSD1306 128x64 1-bit, 100 kHz I2C, full refresh: %.1f ms a frame; wire time of its bytes %.1f ms "
              "(%d pixel bytes, %d bytes in all a frame)" % (
                  dt / n / 1e6, c["wire_ns"] / n / 1e6, c["pixel_bytes"] // n, c["bytes"] // n))
        run.go(5, last=True)
        run.finish()
    finally:
        run.kill()
    print("host CPython + Pillow: one 240x240 palette frame to RGB565 bytes: %.1f ms" % (host_reference() * 1e3))


if __name__ == "__main__":
    main()
