#!/usr/bin/env python3
"""On-disk bitmap benchmark: full-screen refreshes of a 240x240 RGB565 ST7789 on 32 MHz SPI showing a 240x240
BMP file from the drive through displayio.OnDiskBitmap (each pixel one seek and one read of the open file),
for a 24-bit file (ColorConverter), an 8-bit file with a 256-colour table (Palette) and a 16-bit 5-6-5 file,
each beside the wire time its panel counted for the same bytes at the bus clock (115,200 pixel bytes take
28.8 ms). The files are saved by Pillow (24 and 8 bits) and ImageMagick's convert (16 bits).

The host CPython's reference in the same run: the same work done the same way on the host's file system
(a seek and a read of the pixel's bytes for every pixel of the 24-bit file, then its RGB565 value), and
Pillow decoding the whole file and converting it to RGB565 bytes at once.

The board runs one program (`--wiring`, the files put on the drive with `--add`); the benchmark reads the
panel's counters through the control socket between items (a connected client keeps the board in real time).
Each timed item runs at least half a second of the board's clock, and each host item half a second.

usage: bench/display_ondiskbitmap.py --ondrel build-rel/sim/host/ondrel   (a -DCMAKE_BUILD_TYPE=Release build)
"""
import argparse
import os
import subprocess
import tempfile

# display_refresh also puts tests/board and Debian's Pillow on the import path.
from display_refresh import TFT_SETUP, TFT_WIRING, host_seconds_per_frame, rgb565_bytes
from hardware_board import WiredRun
from PIL import Image

SIZE = 240
FILES = ["rgb24", "p8", "rgb565"]

PROGRAM = TFT_SETUP + """
for k, name in enumerate(FILES):
    b = displayio.OnDiskBitmap("/" + name + ".bmp")
    g = displayio.Group()
    g.append(displayio.TileGrid(b, pixel_shader=b.pixel_shader))
    d.root_group = g
    d.refresh()
    print("=ready-%s 0 0" % name)
    step(2 * k + 1)
    def full():
        d.root_group = None
        d.root_group = g
        d.refresh()
    timed(name, full)
    step(2 * k + 2)
    d.root_group = None
displayio.release_displays()
""".replace("FILES", repr(FILES))


def picture():
    im = Image.new("RGB", (SIZE, SIZE))
    im.putdata([((x * 3 + y) & 255, (x ^ y) & 255, (y * 5) & 255) for y in range(SIZE) for x in range(SIZE)])
    return im


def make_files(d):
    im = picture()
    paths = {name: os.path.join(d, name + ".bmp") for name in FILES}
    im.save(paths["rgb24"])
    im.quantize(256).save(paths["p8"])
    png = os.path.join(d, "src.png")
    im.save(png)
    subprocess.run(["convert", png, "-define", "bmp:subtype=RGB565", paths["rgb565"]], check=True)
    return paths


def host_per_pixel(path):
    """CPython reading the 24-bit file as the board does: a seek and a 3-byte read a pixel, then RGB565."""
    with open(path, "rb") as f:
        offset = int.from_bytes(f.read(14)[10:14], "little")
        stride = (SIZE * 3 + 3) // 4 * 4

        def frame():
            out = bytearray(SIZE * SIZE * 2)
            k = 0
            for y in range(SIZE):
                row = offset + stride * (SIZE - 1 - y)
                for x in range(SIZE):
                    f.seek(row + 3 * x)
                    b, g, r = f.read(3)
                    v = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3
                    out[k] = v >> 8
                    out[k + 1] = v & 0xFF
                    k += 2
        return host_seconds_per_frame(frame)


def host_pillow(path):
    """Pillow decoding the whole 24-bit file and converting it to RGB565 bytes."""
    def frame():
        with Image.open(path) as im:
            rgb565_bytes(im.convert("RGB").tobytes())
    return host_seconds_per_frame(frame)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ondrel", required=True)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as d:
        paths = make_files(d)
        adds = [a for name in FILES for a in ("--add", paths[name])]
        run = WiredRun(args.ondrel, PROGRAM, TFT_WIRING, extra_args=adds)
        try:
            run.go(0)
            for k, name in enumerate(FILES):
                run.expect("=ready-" + name, timeout=300)
                run.control.request("display_counters", device="tft", clear=True)
                run.go(2 * k + 1)
                n, dt = (int(v) for v in run.expect("=" + name, timeout=600).split())
                c = run.control.request("display_counters", device="tft", clear=True)["counters"]
                print("OnDiskBitmap %s 240x240 on ST7789 RGB565, 32 MHz SPI, full refresh: %.1f ms a frame "
                      "(%.2f frames/s, %.2f us a pixel); wire time of its bytes %.1f ms a frame (%d pixel bytes, "
                      "%d bytes in all a frame)" % (name, dt / n / 1e6, n * 1e9 / dt, dt / n / 1e3 / (SIZE * SIZE),
                                                    c["wire_ns"] / n / 1e6, c["pixel_bytes"] // n, c["bytes"] // n))
                run.go(2 * k + 2, last=k == len(FILES) - 1)
            run.finish()
        finally:
            run.kill()
        print("  wire limit of 115,200 pixel bytes at 32 MHz: 28.8 ms")
        print("host CPython, a seek and a read a pixel of the 24-bit file, to RGB565: %.1f ms a frame"
              % (host_per_pixel(paths["rgb24"]) * 1e3))
        print("host CPython + Pillow, the whole 24-bit file decoded and converted to RGB565: %.1f ms a frame"
              % (host_pillow(paths["rgb24"]) * 1e3))


if __name__ == "__main__":
    main()
