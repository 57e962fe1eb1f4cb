#!/usr/bin/env python3
"""A display and its bus outlive the program that made them: code.py builds a FourWire and a BusDisplay
with automatic refresh off and shows a group holding the console's terminal group; at the REPL afterwards
the display is the primary display, automatic refresh is back on, the program's group (gone with its heap)
is no longer shown but the console's terminal group is (detached from the dead group that held it), and the
bus slot is still taken until displayio.release_displays() frees both slots.

Usage: display_lifecycle.py <ondrel>
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_cycle import PROMPT, Board  # noqa: E402
from raw_repl import RAW_BANNER, run_raw  # noqa: E402

CODE = """
import board, displayio, fourwire, busdisplay
displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), command=board.D9, chip_select=board.D10, reset=board.D8)
d = busdisplay.BusDisplay(bus, b"\\x11\\x80\\x05\\x29\\x00", width=240, height=240, auto_refresh=False)
# The console's terminal group (shown by the new display) moved into the program's own group, which dies
# with the program.
d.root_group = None
g = displayio.Group()
g.append(displayio.ONDREL_TERMINAL)
d.root_group = g
print("made", d.auto_refresh)
"""

AFTER = """
import board, displayio, fourwire, supervisor
d = supervisor.runtime.display
print(type(d).__name__, d.width, d.height, d.auto_refresh, d.root_group is displayio.ONDREL_TERMINAL,
      type(d.bus).__name__)
try:
    fourwire.FourWire(board.SPI(), chip_select=board.D7)
except RuntimeError as e:
    print(e)
displayio.release_displays()
print(supervisor.runtime.display)
bus = fourwire.FourWire(board.SPI(), chip_select=board.D7)
print("new bus", type(bus).__name__)
displayio.release_displays()
"""


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="ondrel-display-") as home:
        wiring = os.path.join(home, "wiring.toml")
        with open(wiring, "w") as f:
            f.write('[[spi]]\nname = "tft"\nmodel = "st7789"\ncs = "D10"\ndc = "D9"\nreset = "D8"\n')
        b = Board(home, {"code.py": CODE}, boot_args=("--wiring", wiring))
        try:
            out = b.expect(PROMPT)
            if "made False" not in out:
                failures.append("code.py output: %r" % out)
            b.send(b"\r")
            b.expect(">>> ")
            b.send(b"\x01")
            b.expect(RAW_BANNER)
            out, err = run_raw(b, AFTER)
            want = ("BusDisplay 240 240 True True FourWire\r\n"
                    "Too many display busses; forgot displayio.release_displays() ?\r\n"
                    "None\r\nnew bus FourWire\r\n")
            if (out, err) != (want, ""):
                failures.append("after the run: got %r, %r; want %r" % (out, err, want))
        finally:
            b.power_off()
    for f in failures:
        print("FAIL", f)
    print("display_lifecycle: %s" % ("%d failures" % len(failures) if failures else "all checks passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
