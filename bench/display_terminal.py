#!/usr/bin/env python3
"""Text terminal benchmark on a 240x240 RGB565 ST7789 over 32 MHz SPI: a terminalio.Terminal over a 40x20 grid
of the built-in 6x12 font, fed 40-byte lines (each ends in CR LF, so every line scrolls the ring of rows).
Items: the terminal alone (characters per second, no refresh), and the terminal with a display refresh after
every line (characters per second as the panel shows them), beside the wire time of the bytes those refreshes
sent at the SPI clock (a scroll redraws the whole grid: 240x240 RGB565 a line). The host CPython's reference in
the same run: the pure-Python model of the terminal's rules from tests/board/display_terminal.py on the same
lines.

The board's figures are its own clock's (`time.monotonic_ns`); each timed item runs at least half a second.

usage: bench/display_terminal.py --ondrel build-rel/sim/host/ondrel   (a -DCMAKE_BUILD_TYPE=Release build)
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "board"))
from display_terminal import Model, builtin_glyph  # noqa: E402
from hardware_board import WiredRun  # noqa: E402
from display_refresh import TFT_SETUP, TFT_WIRING  # noqa: E402

LINE = b"The quick brown fox jumps over the dog\r\n"
assert len(LINE) == 40

PROGRAM = TFT_SETUP + """
import terminalio
F = terminalio.FONT
pal = displayio.Palette(2)
pal[1] = 0xFFFFFF
grid = displayio.TileGrid(F.bitmap, pixel_shader=pal, width=40, height=20, tile_width=6, tile_height=12)
g = displayio.Group()
g.append(grid)
d.root_group = g
t = terminalio.Terminal(grid, F)
line = LINE
block = line * 10
d.refresh()
print("=ready 0 0")
step(1)
timed("write", lambda: t.write(block))
d.refresh()
print("=refresh-ready 0 0")
step(2)
def shown():
    t.write(line)
    d.refresh()
timed("write-refresh", shown)
step(3)
displayio.release_displays()
""".replace("LINE", repr(LINE))


def host_reference():
    """The model on the host: characters per second over the same lines, for at least half a second."""
    model = Model(40, 20, 0, builtin_glyph)
    text = LINE.decode() * 10
    n = 0
    t0 = time.perf_counter()
    while True:
        model.feed(text)
        n += 1
        dt = time.perf_counter() - t0
        if dt >= 0.5:
            return n * len(text) / dt


def figures(run, label):
    n, dt = (int(v) for v in run.expect("=" + label).split())
    return n, dt


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ondrel", required=True)
    args = ap.parse_args()
    run = WiredRun(args.ondrel, PROGRAM, TFT_WIRING)
    try:
        run.go(0)
        run.expect("=ready", timeout=120)
        run.go(1)
        n, dt = figures(run, "write")
        print("terminal alone, 40-byte lines each scrolling: %.0f characters/s" % (n * 400 * 1e9 / dt))
        run.expect("=refresh-ready")
        run.control.request("display_counters", device="tft", clear=True)
        run.go(2)
        n, dt = figures(run, "write-refresh")
        c = run.control.request("display_counters", device="tft", clear=True)["counters"]
        print("terminal with a refresh after every line: %.0f characters/s (%.2f ms a line); wire time of the "
              "refresh bytes at 32 MHz %.2f ms a line (%d pixel bytes a line): %.0f characters/s at the wire's "
              "limit" % (n * 40 * 1e9 / dt, dt / n / 1e6, c["wire_ns"] / n / 1e6, c["pixel_bytes"] // n,
                         n * 40 * 1e9 / c["wire_ns"]))
        run.go(3, last=True)
        run.finish()
    finally:
        run.kill()
    print("host CPython, the model of the terminal's rules on the same lines: %.0f characters/s" % host_reference())


if __name__ == "__main__":
    main()
