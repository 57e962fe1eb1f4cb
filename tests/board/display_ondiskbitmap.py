#!/usr/bin/env python3
"""BMP files written by independent tools, shown through displayio.OnDiskBitmap on a simulated ST7789: Pillow
(1 bit, 8-bit grey and palette, 24 bits, 32 bits without bit fields) and ImageMagick's convert (the core
header with 1, 4 and 24 bits; version 3 headers with 4, 8 and 24 bits; the version 4 header with 1 bit;
version 5 headers with 4 and 8 bits, 16 bits with 5-6-5 and 5-5-5 bit fields, 24 bits and 32 bits with bit
fields), all 37 pixels wide so that every depth pads its rows, stored bottom-up as both tools write them. The
board draws each in a cell of one screen; the panel's picture must show every pixel in the colour Pillow reads
from the same file, taken through the display's conversion (16-bit channels widened as the board does, then
RGB565 as the panel shows it), and each file's palette must hold the colour table Pillow reads.

Files changed from the tools' output: a version 5 16-bit file marked uncompressed with its mask fields left
as convert writes them for other depths (5-5-5, as Pillow reads it); 16-bit files with masks of all zeros
and all ones (the board's channel rule, computed here from the raw values); a 24-bit file cut short inside
its pixel rows (the missing rows read as 0) and one whose file object is closed while it is shown (every
pixel 0, never an exception); and the refusals: cut headers, bad header sizes, compressions, depths, colour
counts and a colour table cut short, each with its message, and absurd sizes, which are taken.

On a simulated SD card whose next block read answers an error token, building an OnDiskBitmap over an open
file raises OSError 5 (the file object keeps its error, as the FAT engine does); the file opened again reads.

Usage: display_ondiskbitmap.py <ondrel>
"""
import os
import struct
import subprocess
import sys
import tempfile

from display_panels import ST7789_INIT, rgb565_on_glass
from hardware_board import Checks
from sdcard_support import MOUNT, fat_image, put_bytes, wiring_file
from sdcard_faults import Board

try:
    from PIL import Image
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")
    from PIL import Image

ONDREL = sys.argv[1] if len(sys.argv) > 1 else None
W, H = 37, 21  # odd width: rows of every depth end in padding
CELL_W, CELL_H = 40, 24
COLUMNS = 240 // CELL_W

WIRING = '[[spi]]\nname = "tft"\nmodel = "st7789"\ncs = "D10"\ndc = "D9"\nreset = "D8"\n'

# (name, how Pillow saves the source: an Image method chain) for Pillow's files.
PILLOW = [
    ("pil_1", lambda im: im.convert("1")),
    ("pil_8_grey", lambda im: im.convert("L")),
    ("pil_8_palette", lambda im: im.quantize(100)),
    ("pil_24", lambda im: im),
    ("pil_32", lambda im: with_alpha(im, 77)),
]
# (name, convert's arguments, output prefix) for ImageMagick's files.
INDEXED_16 = ["-colors", "16", "-type", "palette", "-compress", "none"]
INDEXED_256 = ["-type", "palette", "-compress", "none"]
CONVERT = [
    ("im_core_1", ["-monochrome"], "BMP2:"),
    ("im_core_4", INDEXED_16, "BMP2:"),
    ("im_core_24", [], "BMP2:"),
    ("im_v3_4", INDEXED_16, "BMP3:"),
    ("im_v3_8", INDEXED_256, "BMP3:"),
    ("im_v3_24", [], "BMP3:"),
    ("im_v4_1", ["-monochrome"], ""),
    ("im_v5_4", INDEXED_16, ""),
    ("im_v5_8", INDEXED_256, ""),
    ("im_v5_565", ["-define", "bmp:subtype=RGB565"], ""),
    ("im_v5_555", ["-define", "bmp:subtype=RGB555"], ""),
    ("im_v5_24", [], ""),
    ("im_v5_32", ["-alpha", "on", "-channel", "A", "-evaluate", "set", "60%", "+channel"], ""),
]

PROGRAM = """
import board, busdisplay, displayio, fourwire, os
displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), command=board.D9, chip_select=board.D10, reset=board.D8, baudrate=32000000)
d = busdisplay.BusDisplay(bus, INIT, width=240, height=240, auto_refresh=False)
root = displayio.Group()
def show(b, cell):
    root.append(displayio.TileGrid(b, pixel_shader=b.pixel_shader, x=cell % COLUMNS * CELL_W,
                                   y=cell // COLUMNS * CELL_H))
def describe(name, b):
    p = b.pixel_shader
    if type(p) is displayio.Palette:
        print(name, b.width, b.height, "palette", " ".join("%06x" % p[i] for i in range(len(p))))
    else:
        print(name, b.width, b.height, type(p).__name__)
for cell, name in enumerate(SHOWN):
    b = displayio.OnDiskBitmap("/bmp/" + name + ".bmp")
    describe(name, b)
    show(b, cell)
f = open("/bmp/pil_24.bmp", "rb")
closed = displayio.OnDiskBitmap(f)
show(closed, len(SHOWN))
f.close()
for name in OTHERS:
    try:
        describe(name, displayio.OnDiskBitmap("/bmp/" + name + ".bmp"))
    except Exception as e:
        print(name, type(e).__name__, e)
d.root_group = root
d.refresh()
print("drawn")
"""


def with_alpha(im, alpha):
    im = im.convert("RGBA")
    im.putalpha(alpha)
    return im


def pillow_pixels(path):
    """The file's pixels as Pillow reads them, as 0xRRGGBB values by row, top row first."""
    im = Image.open(path).convert("RGB")
    return [[(r << 16) | (g << 8) | b for r, g, b in (im.getpixel((x, y)) for x in range(im.width))]
            for y in range(im.height)]


def pillow_palette(path):
    """The colour table as Pillow reads it (None for a file Pillow does not read as indexed)."""
    im = Image.open(path)
    if im.mode == "1":
        return ["000000", "ffffff"]
    if im.mode == "L":
        return ["%06x" % (i * 0x010101) for i in range(256)]
    if im.mode != "P":
        return None
    pal = im.getpalette()
    return ["%06x" % (pal[3 * i] << 16 | pal[3 * i + 1] << 8 | pal[3 * i + 2]) for i in range(len(pal) // 3)]


def widened_16(c, five_five_five):
    """A 16-bit pixel as the board widens it: each channel keeps its 5 (green in 5-6-5: 6) bits at the top of
    its byte. Pillow reads the same file with its own widening; shifting it right recovers the stored bits."""
    r5, g, b5 = c >> 19, (c >> 8 & 0xFF) >> 3, (c & 0xFF) >> 3
    g6 = g << 1 if five_five_five else (c >> 8 & 0xFF) >> 2
    return r5 << 19 | g6 << 10 | b5 << 3


def masked_16(raw, masks):
    """The board's channel rule for 16-bit pixels with arbitrary masks (red, green, blue), each channel kept
    as 8 bits."""
    rm, gm, bm = masks
    if gm == 0x07E0:
        red, green = (raw >> 11) & (rm >> 11), (raw >> 5) & 0x3F
    else:
        red, green = (raw >> 10) & (rm >> 10), (raw >> 4) & (gm >> 4)
    return (red & 0xFF) << 19 | (green & 0xFF) << 10 | (raw & bm & 0xFF) << 3


def source_image():
    im = Image.new("RGB", (W, H))
    for y in range(H):
        for x in range(W):
            im.putpixel((x, y), ((x * 7 + y * 3) % 256, (y * 12 + x) % 256, (x * y * 5 + 40) % 256))
    return im


def patch(data, at, fmt, *values):
    b = bytearray(data)
    struct.pack_into(fmt, b, at, *values)
    return bytes(b)


def make_files(d):
    """Writes the files; answers {name: expected 0xRRGGBB rows as the panel is sent them} for those shown,
    {name: palette or None} for them, and {name: expected output after the name} for the others."""
    src = source_image()
    png = os.path.join(d, "src.png")
    src.save(png)
    bmp = os.path.join(d, "bmp")
    os.mkdir(bmp)
    path = lambda name: os.path.join(bmp, name + ".bmp")  # noqa: E731
    for name, make in PILLOW:
        make(src).save(path(name))
    for name, args, prefix in CONVERT:
        subprocess.run(["convert", png, *args, prefix + path(name)], check=True)
    shown, palettes = {}, {}
    for name in [n for n, _ in PILLOW] + [n for n, _, _ in CONVERT]:
        pixels = pillow_pixels(path(name))
        if name in ("im_v5_565", "im_v5_555"):
            pixels = [[widened_16(c, name.endswith("555")) for c in row] for row in pixels]
        shown[name] = pixels
        palettes[name] = pillow_palette(path(name))
    with open(path("im_v5_555"), "rb") as f:
        v5_555 = f.read()
    with open(path("im_v5_565"), "rb") as f:
        v5_565 = f.read()
    with open(path("pil_24"), "rb") as f:
        pil_24 = f.read()

    # Uncompressed 16 bits with a large header: the mask fields are not in force, the pixels are 5-5-5.
    name = "v5_16_uncompressed"
    with open(path(name), "wb") as f:
        f.write(patch(patch(v5_555, 30, "<I", 0), 54, "<III", 0xFF0000, 0xFF00, 0xFF))
    shown[name] = [[widened_16(c, True) for c in row] for row in pillow_pixels(path(name))]
    palettes[name] = None
    # Bad masks: the raw values come from the intact 5-6-5 file as Pillow reads it.
    raw = [[(c >> 19) << 11 | ((c >> 8 & 0xFF) >> 2) << 5 | (c & 0xFF) >> 3 for c in row]
           for row in pillow_pixels(path("im_v5_565"))]
    for name, masks in (("masks_zero", (0, 0, 0)), ("masks_ones", (0xFFFF, 0xFFFF, 0xFFFF))):
        with open(path(name), "wb") as f:
            f.write(patch(v5_565, 54, "<III", *masks))
        shown[name] = [[masked_16(p, masks) for p in row] for row in raw]
        palettes[name] = None
    # Cut inside the pixel array (rows are bottom-up: the top rows are missing and read as 0).
    name = "cut_pixels"
    row = (W * 3 + 3) // 4 * 4
    keep = 54 + row * 8 + 5
    with open(path(name), "wb") as f:
        f.write(pil_24[:keep])
    full = pillow_pixels(path("pil_24"))
    shown[name] = [[c if 54 + row * (H - 1 - y) + 3 * x + 3 <= keep else 0 for x, c in enumerate(r)]
                   for y, r in enumerate(full)]
    palettes[name] = None

    subprocess.run(["convert", png, "-type", "palette", "BMP3:" + path("rle8")], check=True)
    with open(path("rle8"), "rb") as f:
        rle8 = f.read()
    assert struct.unpack_from("<I", rle8, 30)[0] == 1, "convert wrote no RLE file"
    with open(path("im_v3_4"), "rb") as f:
        v3_4 = f.read()
    with open(path("im_v3_8"), "rb") as f:
        v3_8 = f.read()
    invalid = "ValueError Invalid file"
    # Each file with what the board prints for it after its name.
    others = {
        "cut_file_header": (pil_24[:20], invalid),
        "cut_info_header": (pil_24[:40], invalid),
        "cut_v5_header": (v5_565[:100], invalid),
        "not_bm": (b"PK" + pil_24[2:], invalid),
        "header_64": (patch(pil_24, 14, "<I", 64),
                      "ValueError Only Windows format, uncompressed BMP supported: given header size is 64"),
        "header_0": (patch(pil_24, 14, "<I", 0),
                     "ValueError Only Windows format, uncompressed BMP supported: given header size is 0"),
        "rle8": (rle8, "ValueError RLE-compressed BMP not supported"),
        "jpeg_inside": (patch(pil_24, 30, "<I", 4), "ValueError RLE-compressed BMP not supported"),
        "depth_3": (patch(pil_24, 28, "<H", 3), invalid),
        "depth_64": (patch(pil_24, 28, "<H", 64), invalid),
        "colors_17": (patch(v3_4, 46, "<I", 17), invalid),
        "table_cut": (v3_8[:54 + 200], "ValueError Unable to read color palette data"),
        # Sizes are kept as 16 bits and taken as the file says (a top-down file's negative height too).
        "absurd_size": (patch(pil_24, 18, "<ii", 0x7FFFFFFF, -5), "65535 65531 ColorConverter"),
    }
    for name, (data, _) in others.items():
        with open(path(name), "wb") as f:
            f.write(data)
    return shown, palettes, {name: want for name, (_, want) in others.items()}


def expected_screen(shown):
    want = Image.new("RGB", (240, 240), (0, 0, 0))
    for cell, (name, pixels) in enumerate(list(shown.items()) + [("closed", [[0] * W] * H)]):
        x0, y0 = cell % COLUMNS * CELL_W, cell // COLUMNS * CELL_H
        for y, row in enumerate(pixels):
            for x, c in enumerate(row):
                want.putpixel((x0 + x, y0 + y), rgb565_on_glass(c))
    return want


def main():
    checks = Checks()
    with tempfile.TemporaryDirectory() as d:
        shown, palettes, others = make_files(d)
        program = (PROGRAM.replace("INIT", ST7789_INIT).replace("COLUMNS", str(COLUMNS))
                   .replace("CELL_W", str(CELL_W)).replace("CELL_H", str(CELL_H))
                   .replace("SHOWN", repr(list(shown))).replace("OTHERS", repr(list(others))))
        code = os.path.join(d, "code.py")
        with open(code, "w") as f:
            f.write(program)
        wiring = os.path.join(d, "wiring.toml")
        with open(wiring, "w") as f:
            f.write(WIRING)
        shot = os.path.join(d, "screen.png")
        p = subprocess.run([ONDREL, "run", code, "--add", os.path.join(d, "bmp") + ":/bmp", "--wiring", wiring,
                            "--screenshot", shot], capture_output=True, text=True, timeout=300)
        checks.equal(p.returncode, 0, "exit status (stderr %r)" % p.stderr)
        lines = p.stdout.splitlines()
        got = {line.split(" ", 1)[0]: line for line in lines}
        for name, pixels in shown.items():
            line = got.get(name, "")
            words = line.split(" ")
            checks.equal(words[1:3], [str(len(pixels[0])), str(len(pixels))], name + " size")
            if palettes[name] is None:
                checks.equal(words[3:], ["ColorConverter"], name + " shader")
            else:
                table = words[4:]
                checks.check(words[3:4] == ["palette"] and table == palettes[name][:len(table)] and table,
                             "%s palette: got %r, Pillow reads %r" % (name, table, palettes[name][:len(table)]))
        for name, want in others.items():
            checks.equal(got.get(name), name + " " + want, name)
        checks.equal(lines[-1:], ["drawn"], "last line")
        if os.path.exists(shot):
            compare_cells(checks, Image.open(shot).convert("RGB"), expected_screen(shown), list(shown) + ["closed"])
        else:
            checks.check(False, "no screenshot")
    with tempfile.TemporaryDirectory() as home:
        check_read_error_on_sd_card(checks, home)
    return checks.report("on-disk bitmaps")


SD_PROGRAM = MOUNT + """\
import displayio
f = open("/sd/picture.bmp", "rb")
print("opened")
input()
try:
    displayio.OnDiskBitmap(f)
    print("no error")
except OSError as e:
    print("OSError", e.errno)
b = displayio.OnDiskBitmap("/sd/picture.bmp")
print("then", b.width, b.height)
"""


def check_read_error_on_sd_card(checks, home):
    image = os.path.join(home, "card.img")
    fat_image(image, 8 << 20)
    src = os.path.join(home, "picture.bmp")
    source_image().save(src)
    with open(src, "rb") as f:
        put_bytes(home, image, "picture.bmp", f.read())
    board = Board(home, SD_PROGRAM, wiring_file(home, image))
    board.expect("opened")
    # The file's first data block is the next block read.
    board.control.request("sd_faults", device="sd", read_error_block=board.control.request(
        "sd_status", device="sd")["blocks_read"] + 1)
    board.type_line()
    try:
        board.expect("\nOSError 5\nthen %d %d" % (W, H))
    except AssertionError as e:
        checks.check(False, "read error on the SD card: %s" % e)
    board.finish()


def compare_cells(checks, got, want, names):
    checks.equal(got.size, want.size, "screen size")
    for cell, name in enumerate(names):
        x0, y0 = cell % COLUMNS * CELL_W, cell // COLUMNS * CELL_H
        diffs = [(x, y) for y in range(H) for x in range(W)
                 if got.getpixel((x0 + x, y0 + y)) != want.getpixel((x0 + x, y0 + y))]
        checks.check(not diffs, "%s: %d pixels differ, first at %r: got %r want %r" % (
            name, len(diffs), diffs[:1], got.getpixel((x0 + diffs[0][0], y0 + diffs[0][1])) if diffs else None,
            want.getpixel((x0 + diffs[0][0], y0 + diffs[0][1])) if diffs else None))


if __name__ == "__main__":
    sys.exit(main())
