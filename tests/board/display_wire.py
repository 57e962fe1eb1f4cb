#!/usr/bin/env python3
"""What the display transports put on the wire, seen by recording targets: FourWire without a data/command
line sends each byte after a data/command bit, as 9-bit groups in one bit stream padded with zero bits
(the command 0x2A as 0 0010 1010 and 7 zero bits), and chip select toggling frames each byte by itself;
I2CDisplayBus sends commands as control-byte pairs (AE D5 as 80 AE 80 D5) and a BusDisplay's brightness
command 0x51 with level 0.5 as 0x51 then 0x7F on a four-wire bus; an active-low backlight pin is driven low
at brightness 1 and high at 0.

Usage: display_wire.py <ondrel>
"""
import sys

from hardware_board import Checks, WiredRun

WIRING = """
[[spi]]
name = "probe"
model = "spi_probe"
cs = "D10"

[[i2c]]
name = "regs"
model = "registers"
address = 0x3C
initial = [0]
"""

PROGRAM = """
import board, displayio, fourwire, i2cdisplaybus, busdisplay
displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), chip_select=board.D10, baudrate=1000000)
bus.send(0x2A, b"")
bus.send(0x2C, bytes(range(1, 10)))
bus.send(0x2B, b"\\x01\\x02", toggle_every_byte=True)
print("nine-bit")
step(1)
displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), chip_select=board.D10, command=board.D9, baudrate=1000000)
d = busdisplay.BusDisplay(bus, b"", width=8, height=8, brightness_command=0x51, auto_refresh=False)
print("four-wire")
step(2)
d.brightness = 0.5
print("brightness")
step(3)
displayio.release_displays()
ibus = i2cdisplaybus.I2CDisplayBus(board.I2C(), device_address=0x3C)
ibus.send(0xAE, b"\\xD5")
print("i2c")
step(4)
displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), chip_select=board.D10, command=board.D9)
d = busdisplay.BusDisplay(bus, b"", width=8, height=8, backlight_pin=board.D7, backlight_on_high=False,
                          auto_refresh=False)
print("backlight", d.brightness)
step(5)
d.brightness = 0
print("dark", d.brightness)
step(6)
displayio.release_displays()
"""


def nine_bit(groups):
    """The bytes of one bit stream of (dc, byte) groups, MSB first, padded with zero bits."""
    bits = "".join(("1" if dc else "0") + format(b, "08b") for dc, b in groups)
    bits += "0" * (-len(bits) % 8)
    return [int(bits[i:i + 8], 2) for i in range(0, len(bits), 8)]


def main():
    checks = Checks()
    run = WiredRun(sys.argv[1], PROGRAM, WIRING)
    try:
        run.go(0)
        run.expect("nine-bit", timeout=60)
        frames = [t["frames"] for t in run.control.request("spi_transactions", device="probe", clear=True)
                  ["transactions"]]
        # The padded command closes its group with a chip-select pulse, which starts a new transaction.
        flat = [f for t in frames for f in t]
        want = (nine_bit([(0, 0x2A)]) + nine_bit([(0, 0x2C)]) + nine_bit([(1, b) for b in range(1, 10)])
                + nine_bit([(0, 0x2B)]) + nine_bit([(1, 1)]) + nine_bit([(1, 2)]))
        checks.equal(flat, want, "9-bit bytes")
        checks.equal(nine_bit([(0, 0x2A)]), [0x15, 0x00], "0x2A as 0 0010 1010 and 7 zero bits")
        run.go(1)
        run.expect("four-wire", timeout=60)
        run.control.request("spi_transactions", device="probe", clear=True)
        run.go(2)
        run.expect("brightness", timeout=60)
        frames = [t["frames"] for t in run.control.request("spi_transactions", device="probe", clear=True)
                  ["transactions"]]
        checks.equal([f for t in frames for f in t], [0x51, 0x7F], "brightness 0.5 with command 0x51")
        run.go(3)
        run.expect("i2c", timeout=60)
        values = run.control.request("read_registers", device="regs", register=0x80, count=3)["values"]
        # The register chip takes the first byte (0x80) as its pointer and stores the rest from there.
        checks.equal(values, [0xAE, 0x80, 0xD5], "I2C command pairs 80 AE 80 D5")
        run.go(4)
        checks.equal(run.expect("backlight", timeout=60), "1.0", "brightness read back")
        # Active low: full brightness drives the pin low, none drives it high.
        checks.equal(run.control.request("read_pin", pin="D7")["driven"], 0, "backlight at brightness 1")
        run.go(5)
        checks.equal(run.expect("dark", timeout=60), "0.0", "brightness 0 read back")
        checks.equal(run.control.request("read_pin", pin="D7")["driven"], 1, "backlight at brightness 0")
        run.go(6, last=True)
        status, _, err = run.finish()
        checks.equal(status, 0, "exit status (%s)" % err.strip())
    finally:
        run.kill()
    return checks.report("display_wire")


if __name__ == "__main__":
    sys.exit(main())
