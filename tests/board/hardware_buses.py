#!/usr/bin/env python3
"""The buses seen from outside the board: I2C.scan() lists exactly the wired addresses; register writes and
reads through I2CDevice match the chip's registers as the control socket reads and sets them; the TMP102 is
read as its datasheet describes; SPIDevice transactions reach an SPI probe with the chip select, clock
rate, mode and word size asked for, and the extra clocks go out after the chip select is let go.

Usage: hardware_buses.py <ondrel>
"""
import sys

from hardware_board import Checks, WiredRun

PROGRAM = """
import array
import board, digitalio
from quenmark_bus_device.i2c_device import I2CDevice
from quenmark_bus_device.spi_device import SPIDevice

i2c = board.I2C()
while not i2c.try_lock():
    pass
print("scan", i2c.scan())
print("probe", i2c.probe(0x50), i2c.probe(0x51))
i2c.unlock()

regs = I2CDevice(i2c, 0x50)
with regs:
    regs.write(bytes([0x10, 0xDE, 0xAD, 0xBE, 0xEF]))
    # A slice in elements of 16-bit words: words 1 and 2 are the bytes 20 31 32 33.
    regs.write(array.array("H", [0x9999, 0x3120, 0x3332]), start=1)
    buf = bytearray(4)
    regs.write_then_readinto(bytes([0x10]), buf)
    print("read back", list(buf))
step(1)
with regs:
    buf = bytearray(6)
    regs.write_then_readinto(bytes([0x40]), buf, in_start=1, in_end=5)
    print("set from outside", list(buf))
    regs.write(bytes([0x44]))
    two = bytearray(2)
    regs.readinto(two)
    print("pointer kept", list(two))
    regs.write_then_readinto(bytes([0]), two)
    print("initial", list(two))

sensor = I2CDevice(i2c, 0x48)
def register(n):
    b = bytearray(2)
    with sensor:
        sensor.write_then_readinto(bytes([n]), b)
    return list(b)
def celsius():
    b = register(0)
    raw = (b[0] << 4) | (b[1] >> 4)
    if raw & 0x800:
        raw -= 0x1000
    return raw * 0.0625
print("tmp102 registers", [register(n) for n in range(4)])
import time
for k in range(2, 7):
    step(k)
    # The sensor converts four times a second (the conversion-rate bits after reset): the register shows a
    # new temperature from the next conversion on.
    time.sleep(0.3)
    print("temperature", register(0), celsius())

spi = board.SPI()
cs = digitalio.DigitalInOut(board.D10)
dev = SPIDevice(spi, cs, baudrate=1000000, polarity=1, phase=1, extra_clocks=9)
with dev as s:
    s.write(bytes([1, 2, 3]))
print("spi first")
step(7)
with dev as s:
    b = bytearray(2)
    s.readinto(b, write_value=0xA5)
    print("readinto", list(b))
with dev as s:
    b = bytearray(3)
    s.write_readinto(bytes([7, 8, 9]), b)
    print("write_readinto", list(b))
with SPIDevice(spi, cs, baudrate=250000, polarity=1, phase=0) as s:
    s.readinto(bytearray(2))
while not spi.try_lock():
    pass
spi.configure(baudrate=500000, bits=9)
cs.value = False
spi.write(array.array("H", [0x1FF, 0x055]))
cs.value = True
spi.unlock()
print("spi done")
step(8)
"""

WIRING = """
[[i2c]]
name = "regs"
model = "registers"
address = 0x50
initial = [0x5A, 0xA5]

[[i2c]]
name = "low"
model = "registers"
address = 0x08
size = 16
initial = [1]

[[i2c]]
name = "high"
model = "registers"
address = 0x77
initial = [2]

[[i2c]]
name = "temp"
model = "tmp102"
address = 0x48
temperature = 25.0

[[spi]]
name = "probe"
model = "spi_probe"
cs = "D10"
"""

# The TMP102 datasheet's temperature encoding: 12 bits, two's complement, 0.0625 C per count, left-justified
# in the two bytes read (MSB first).
TEMPERATURES = [
    (-25.0, [0xE7, 0x00]),
    (0.0625, [0x00, 0x10]),
    (-0.25, [0xFF, 0xC0]),
    (100.5, [0x64, 0x80]),
    (-55.0, [0xC9, 0x00]),
]


def main():
    ondrel = sys.argv[1]
    c = Checks()
    run = WiredRun(ondrel, PROGRAM, WIRING)
    try:
        c.equal(run.expect("scan"), str([0x08, 0x48, 0x50, 0x77]), "the addresses scan() finds")
        c.equal(run.expect("probe"), "True False", "probe of a wired and a free address")
        c.equal(run.expect("read back"), str([0xDE, 0xAD, 0xBE, 0xEF]), "registers read back by the program")
        regs = run.control.request("read_registers", device="regs", register=0x10, count=4)["values"]
        c.equal(regs, [0xDE, 0xAD, 0xBE, 0xEF], "registers 0x10.. as the chip holds them")
        regs = run.control.request("read_registers", device="regs", register=0x20, count=3)["values"]
        c.equal(regs, [0x31, 0x32, 0x33], "registers 0x20.. written from words 1 and 2 of an array")
        run.control.request("write_registers", device="regs", register=0x40, values=[1, 2, 3, 4, 5, 6])
        run.go(1)
        c.equal(run.expect("set from outside"), str([0, 1, 2, 3, 4, 0]), "registers set from outside, read "
                "into the middle of a buffer")
        c.equal(run.expect("pointer kept"), str([5, 6]), "a read goes on from the pointer a write set")
        c.equal(run.expect("initial"), str([0x5A, 0xA5]), "the registers the wiring file gives")

        c.equal(run.expect("tmp102 registers"), str([[0x19, 0x00], [0x60, 0xA0], [0x4B, 0x00], [0x50, 0x00]]),
                "TMP102 at 25 C after reset: temperature, configuration, TLOW 75 C, THIGH 80 C")
        for k, (celsius, raw) in enumerate(TEMPERATURES, start=2):
            run.control.request("set_temperature", device="temp", celsius=celsius)
            run.go(k)
            c.equal(run.expect("temperature"), "%s %s" % (raw, celsius), "TMP102 at %s C" % celsius)

        run.expect("spi first")
        counters = run.control.request("bus_counters", bus="spi")["counters"]
        # Three bytes in the chip's transaction, then 9 extra clocks as two whole bytes.
        c.equal((counters["bytes"], counters["transactions"]), (5, 3), "SPI bytes and transfers after one write")
        run.control.request("spi_replies", device="probe", frames=[0x11, 0x22])
        run.go(7)
        c.equal(run.expect("readinto"), str([0x11, 0x22]), "readinto answered by the probe's replies")
        # With its replies used up the probe echoes the frame it received before.
        c.equal(run.expect("write_readinto"), str([0xA5, 7, 8]), "write_readinto answered by the echo")
        run.expect("spi done")
        # Between DigitalInOut() and SPIDevice() the chip select is an input without pull, which the
        # simulated line reads as low: the probe records that as a selection without frames.
        got = [(t["frames"], t["frequency"], t["mode"], t["bits"], t["lsb_first"], t["complete"])
               for t in run.control.request("spi_transactions", device="probe")["transactions"]
               if t["frame_count"] > 0]
        want = [
            ([1, 2, 3], 1000000, 3, 8, False, True),
            ([0xA5, 0xA5], 1000000, 3, 8, False, True),
            ([7, 8, 9], 1000000, 3, 8, False, True),
            ([0, 0], 250000, 2, 8, False, True),
            ([0x1FF, 0x055], 500000, 0, 9, False, True),
        ]
        c.equal(got, want, "the probe's transactions")
        run.go(8, last=True)
        status, rest, err = run.finish()
        c.equal(status, 0, "exit status (output %r, stderr %r)" % (rest, err))
    except Exception:
        run.kill()
        raise
    return c.report("hardware_buses")


if __name__ == "__main__":
    sys.exit(main())
