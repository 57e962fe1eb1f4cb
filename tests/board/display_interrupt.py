#!/usr/bin/env python3
"""CTRL-C in the middle of a display refresh: a program redraws a full-screen scene in a loop on an ST7789 at
1 MHz, where one refresh takes most of a second of wire time, until CTRL-C arrives on the console. Under
`ondrel run` the program ends with the KeyboardInterrupt traceback and status 130. In an `ondrel boot`
session the interrupted code.py leaves the display in its slot: at the REPL afterwards the same display draws
the scene again, and its picture matches Pillow's rendering pixel by pixel.

Usage: display_interrupt.py <ondrel>
"""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import main_cycle  # noqa: E402
from display_panels import COLORS, PROGRAM_SCENE, ST7789_INIT, compare, render_scene, rgb565_on_glass  # noqa: E402
from hardware_board import Checks, ControlClient, WiredRun  # noqa: E402
from raw_repl import RAW_BANNER, run_raw  # noqa: E402

WIRING = '[[spi]]\nname = "tft"\nmodel = "st7789"\ncs = "D10"\ndc = "D9"\nreset = "D8"\n'

LOOP = """
import board, displayio, fourwire, busdisplay
displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), command=board.D9, chip_select=board.D10, reset=board.D8, baudrate=1000000)
d = busdisplay.BusDisplay(bus, INIT_SEQUENCE, width=240, height=240, auto_refresh=False)
""".replace("INIT_SEQUENCE", ST7789_INIT) + PROGRAM_SCENE + """
d.root_group = root
print("running")
n = 0
while True:
    # A palette change dirties every grid that uses it: the whole screen.
    pal[5] = COLORS[5] if n % 2 else 0x102030
    n += 1
    d.refresh()
"""

REDRAW = PROGRAM_SCENE + """
import supervisor
d = supervisor.runtime.display
d.root_group = root
print("drawn", d.refresh())
"""


def interrupted_run(checks, ondrel):
    run = WiredRun(ondrel, LOOP, WIRING)
    try:
        run.expect("running", timeout=60)
        time.sleep(0.5)
        run.proc.stdin.write(b"\x03")
        run.proc.stdin.flush()
        status, out, err = run.finish(timeout=30)
        checks.equal(status, 130, "exit status after CTRL-C mid-refresh")
        checks.check("KeyboardInterrupt" in out + err, "KeyboardInterrupt reported: %r %r" % (out, err))
    finally:
        run.kill()


def boot_session(checks, home):
    wiring = os.path.join(home, "wiring.toml")
    with open(wiring, "w") as f:
        f.write(WIRING)
    sock = os.path.join(home, "control.sock")
    b = main_cycle.Board(home, {"code.py": LOOP}, boot_args=("--wiring", wiring, "--control", sock))
    try:
        b.expect("running")
        time.sleep(0.5)
        b.send(b"\x03")
        out = b.expect(main_cycle.PROMPT)
        checks.check("KeyboardInterrupt" in out, "code.py interrupted: %r" % out)
        b.send(b"\r")
        b.expect(">>> ")
        b.send(b"\x01")
        b.expect(RAW_BANNER)
        out, err = run_raw(b, REDRAW)
        checks.equal((out, err), ("drawn True\r\n", ""), "redraw at the REPL")
        control = ControlClient(sock, connect_timeout=10)
        shot = os.path.join(home, "after.png")
        control.request("screenshot", device="tft", path=shot)
        control.close()
        compare(checks, shot, render_scene(240, [rgb565_on_glass(c) for c in COLORS]), "scene after CTRL-C")
    finally:
        b.power_off()


def main():
    ondrel = sys.argv[1]
    main_cycle.ONDREL = ondrel
    checks = Checks()
    interrupted_run(checks, ondrel)
    with tempfile.TemporaryDirectory(prefix="ondrel-display-") as home:
        boot_session(checks, home)
    return checks.report("display_interrupt")


if __name__ == "__main__":
    sys.exit(main())
