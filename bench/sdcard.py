#!/usr/bin/env python3
"""SD card benchmark: sequential write and read throughput of a file on a simulated SD card through the
filesystem (`open`, `write`, `read` of 4 KiB chunks on a FAT32 card mounted at /sd) at several SPI clocks,
beside the wire's own limit at each clock (clock / 8 bytes per second: data bytes back to back, nothing
else on the wire).

The board times each item with time.monotonic_ns (at least half a second each); the SPI bus's counters,
read through the control socket before and after the item, give the bytes the bus moved (commands, tokens,
CRCs and polling included) and the wire time they took. The control socket puts the run in real time, so
the figures are the board's as it runs here: wire time plus the host's time for the rest. The board's
default RAM arena.

usage: bench/sdcard.py --ondrel build-rel/sim/host/ondrel   (a -DCMAKE_BUILD_TYPE=Release build)
"""
import argparse
import os
import select
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from ondrel_control import ControlClient  # noqa: E402

MIN_SECONDS = 0.5
CLOCKS = [1000000, 8000000, 20000000]
CHUNK = 4096

PROGRAM = """\
import board, os, sdcardio, storage, time
chunk = bytes(range(256)) * %(chunk_blocks)d
buf = bytearray(%(chunk)d)
for baud in %(clocks)r:
    sd = sdcardio.SDCard(board.SPI(), board.D10, baudrate=baud)
    storage.mount(storage.VfsFat(sd), '/sd')
    print('ready write', baud)
    input()
    n = 0
    t0 = time.monotonic_ns()
    with open('/sd/bench.bin', 'wb') as f:
        while time.monotonic_ns() - t0 < %(min_ns)d:
            f.write(chunk)
            n += len(chunk)
    dt = time.monotonic_ns() - t0
    print('=write %%d %%d %%d#' %% (baud, n, dt))
    input()
    n = 0
    t0 = time.monotonic_ns()
    while time.monotonic_ns() - t0 < %(min_ns)d:
        with open('/sd/bench.bin', 'rb') as f:
            while True:
                got = f.readinto(buf)
                if not got:
                    break
                n += got
    dt = time.monotonic_ns() - t0
    print('=read %%d %%d %%d#' %% (baud, n, dt))
    input()
    os.remove('/sd/bench.bin')
    storage.umount('/sd')
    sd.deinit()
print('=end')
""" % {"chunk_blocks": CHUNK // 256, "chunk": CHUNK, "clocks": CLOCKS, "min_ns": int(MIN_SECONDS * 1e9)}


class Board:
    def __init__(self, ondrel, home, wiring, program):
        self.socket = os.path.join(home, "control.sock")
        self.proc = subprocess.Popen([ondrel, "run", "--wiring", wiring, "--control", self.socket,
                                      "--wait-control", program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     env=dict(os.environ, ONDREL_HOME=home))
        self.control = ControlClient(self.socket)
        self.output = ""

    def expect(self, text, timeout=120):
        deadline = time.monotonic() + timeout
        while text not in self.output:
            ready, _, _ = select.select([self.proc.stdout], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(self.proc.stdout.fileno(), 4096) if ready else b""
            if not chunk:
                raise SystemExit(f"bench: {text!r} did not come; the output: {self.output!r}")
            self.output += chunk.decode(errors="replace")
        before, self.output = self.output.split(text, 1)
        return before

    # A result line ends with "#": `ondrel run` passes a line's end on only with the output after it.
    def line_after(self, text):
        self.expect(text)
        return self.expect("#").split()

    def go(self):
        self.proc.stdin.write(b"\n")
        self.proc.stdin.flush()

    def counters(self):
        return self.control.request("bus_counters", bus="spi")["counters"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--ondrel", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="ondrel-sdcard-bench-") as home:
        image = os.path.join(home, "card.img")
        with open(image, "wb") as f:
            f.truncate(256 << 20)
        subprocess.run(["mkfs.fat", "-F", "32", image], check=True, capture_output=True)
        wiring = os.path.join(home, "wiring.toml")
        with open(wiring, "w") as f:
            f.write('[[spi]]\nname = "sd"\nmodel = "sd_card"\ncs = "D10"\nimage = "card.img"\n')
        program = os.path.join(home, "bench.py")
        with open(program, "w") as f:
            f.write(PROGRAM)
        board = Board(args.ondrel, home, wiring, program)
        print("SD card over SPI, 4 KiB chunks through the filesystem (FAT32, 256 MiB card), default arena")
        print(f"{'item':<7}{'clock':>11}{'throughput':>14}{'wire limit':>14}{'of limit':>10}"
              f"{'bus bytes/data':>16}{'wire share':>12}")
        for baud in CLOCKS:
            board.expect(f"ready write {baud}")
            for item in ("write", "read"):
                before = board.counters()
                board.go()
                fields = board.line_after(f"={item} ")
                after = board.counters()
                _, size, ns = int(fields[0]), int(fields[1]), int(fields[2])
                rate = size / (ns / 1e9)
                limit = baud / 8
                bus_bytes = after["bytes"] - before["bytes"]
                wire_ns = after["wire_ns"] - before["wire_ns"]
                print(f"{item:<7}{baud / 1e6:>8.1f} MHz{rate / 1024:>9.1f} KiB/s{limit / 1024:>9.1f} KiB/s"
                      f"{rate / limit:>9.0%}{bus_bytes / size:>16.3f}{wire_ns / ns:>12.0%}")
            board.go()
        board.expect("=end")
        board.control.close()
        board.proc.communicate(timeout=60)
        return board.proc.returncode


if __name__ == "__main__":
    sys.exit(main())
