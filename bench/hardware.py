#!/usr/bin/env python3
"""Hardware benchmark: the pin toggle rate from Python on the simulated board beside the host CPython
toggling a property of the same shape in the same run, and I2C and SPI transfer throughput beside the
wire limit of the same bytes: the wire time the bus counters report for them at the configured clock
(start, 9 clocks a byte and stop at 100 kHz for I2C; 8 clocks a byte at the set frequency for SPI).

The board runs one program with a register chip on I2C and an SPI probe wired (`--wiring`); the benchmark
reads the bus counters through the control socket between items (a connected client keeps the board in
real time, so the board's clock is the host's). Each timed item runs at least half a second of the board's
clock (time.monotonic_ns on the board, time.perf_counter on the host).

usage: bench/hardware.py --ondrel build-rel/sim/host/ondrel   (a -DCMAKE_BUILD_TYPE=Release build)
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "board"))
from hardware_board import WiredRun  # noqa: E402

MIN_SECONDS = 0.5

WIRING = """
[[i2c]]
name = "regs"
model = "registers"
address = 0x50

[[spi]]
name = "probe"
model = "spi_probe"
cs = "D10"
"""

# Every item is timed on the board by the same loop; after each the program waits (step) for the benchmark
# to read the bus counters.
PROGRAM = """
import board, digitalio, time
from quenmark_bus_device.spi_device import SPIDevice

def rate(label, op, size):
    n = 0
    t0 = time.monotonic_ns()
    while True:
        op()
        n += 1
        dt = time.monotonic_ns() - t0
        if dt >= %d:
            break
    print("=%%s %%d %%d %%d" %% (label, size, n, dt))

led = digitalio.DigitalInOut(board.LED1)
led.switch_to_output(True)
def toggle():
    led.value = not led.value
rate("pin-toggle", toggle, 0)
step(1)

i2c = board.I2C()
while not i2c.try_lock():
    pass
block = bytes([0x10]) + bytes(range(32))
rate("i2c-write-32", lambda: i2c.writeto(0x50, block), len(block))
step(2)
into = bytearray(16)
rate("i2c-read-16", lambda: i2c.readfrom_into(0x50, into), len(into))
step(3)
i2c.unlock()

spi = board.SPI()
cs = digitalio.DigitalInOut(board.D10)
for baud, size, n in ((8000000, 256, 4), (1000000, 16, 5)):
    out = bytes(range(size))
    dev = SPIDevice(spi, cs, baudrate=baud)
    s = dev.__enter__()
    rate("spi-write-%%d-at-%%dHz" %% (size, baud), lambda: s.write(out), size)
    dev.__exit__(None, None, None)
    step(n)
out = bytes(range(256))
buf = bytearray(256)
dev = SPIDevice(spi, cs, baudrate=8000000)
s = dev.__enter__()
rate("spi-write_readinto-256-at-8000000Hz", lambda: s.write_readinto(out, buf), 256)
dev.__exit__(None, None, None)
step(6)
""" % int(MIN_SECONDS * 1e9)


class Pin:
    """The host's stand-in for a DigitalInOut: a value property over a stored level."""

    def __init__(self):
        self._value = False

    @property
    def value(self):
        return self._value

    @value.setter
    def value(self, v):
        self._value = bool(v)


def host_toggle_rate():
    led = Pin()
    n = 0
    t0 = time.perf_counter()
    while True:
        led.value = not led.value
        n += 1
        dt = time.perf_counter() - t0
        if dt >= MIN_SECONDS:
            return n / dt


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--ondrel", required=True)
    args = ap.parse_args()
    run = WiredRun(args.ondrel, PROGRAM, WIRING)
    try:
        counters = {"i2c": run.control.request("bus_counters", bus="i2c")["counters"],
                    "spi": run.control.request("bus_counters", bus="spi")["counters"]}
        print("board arena: the board's own (default); board clock in real time (control socket connected)")
        for step in range(1, 7):
            label, size, n, ns = run.expect("=").split()
            size, n, ns = int(size), int(n), int(ns)
            seconds = ns / 1e9
            if label == "pin-toggle":
                host = host_toggle_rate()
                print("%-38s board %10.0f toggles/s   host CPython %10.0f toggles/s   board/host %.3f"
                      % (label, n / seconds, host, n / seconds / host))
            else:
                bus = label.split("-")[0]
                now = run.control.request("bus_counters", bus=bus)["counters"]
                moved = now["bytes"] - counters[bus]["bytes"]
                wire_ns = now["wire_ns"] - counters[bus]["wire_ns"]
                counters[bus] = now
                data = size * n
                wire_rate = data / (wire_ns / 1e9)
                print("%-38s board %10.0f B/s   wire limit %10.0f B/s   board/wire %.3f   (%d transfers, %d bus "
                      "bytes, %.3f s on the wire in %.3f s)" % (label, data / seconds, wire_rate,
                                                               data / seconds / wire_rate, n, moved, wire_ns / 1e9,
                                                               seconds))
            run.go(step)
        status, rest, err = run.finish()
        if status != 0:
            print("board run failed:", status, rest, err)
            return 1
    except Exception:
        run.kill()
        raise
    return 0


if __name__ == "__main__":
    sys.exit(main())
