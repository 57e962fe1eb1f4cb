#!/usr/bin/env python3
"""Makes the on-disk font tests' fonts with the LVGL font converter (lv_font_conv) from Debian's DejaVu
fonts: for each, the binary font file (<name>.bin) and the converter's own rasterisation of every glyph
(<name>.glyphs), from its dump output, in a plain text the unit test reads:

    font <size> <ascent> <bits per pixel>
    glyph <codepoint> <advance> <bbox x> <bbox y> <bbox width> <bbox height>
    <bbox width pixel values, one line per row, top row first>

The dump's pictures show each glyph's pixels as grey levels (white = 0) after the converter's quantisation
to the bit depth; pixels it marks as lying beyond the advance width are not pictured, and for those the
dump's 8-bit coverage is quantised the same way (its top bits, which is what the pictured levels show:
checked here on every pictured pixel).

Usage: make_fonts.py OUTDIR
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

try:
    from PIL import Image
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")
    from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
DEJAVU = "/usr/share/fonts/truetype/dejavu"
MONO = os.path.join(DEJAVU, "DejaVuSansMono.ttf")
SANS = os.path.join(DEJAVU, "DejaVuSans.ttf")

# ASCII as one range (a format 2 subtable); 0x2300-0x23ff, which DejaVu Sans Mono covers with gaps, as
# format 0 (gaps), 2 and 3 (sparse) subtables.
MONO_RANGES = ["--font", MONO, "-r", "0x20-0x7e", "-r", "0x2300-0x23ff"]

FONTS = {
    "mono14_bpp1": ["--size", "14", "--bpp", "1"] + MONO_RANGES,
    "mono14_bpp2": ["--size", "14", "--bpp", "2"] + MONO_RANGES,
    "mono14_bpp3": ["--size", "14", "--bpp", "3"] + MONO_RANGES,
    "mono14_bpp4": ["--size", "14", "--bpp", "4"] + MONO_RANGES,
    "mono14_bpp8": ["--size", "14", "--bpp", "8"] + MONO_RANGES,
    # Two fonts merged: ASCII from the monospaced font (advance 8 at this size) and, from DejaVu Sans, the
    # symbol U+2327 and U+2325, whose advance there is 16: twice the cell, a wide glyph of two cells.
    "wide14": ["--size", "14", "--bpp", "4", "--font", MONO, "-r", "0x20-0x7e", "--font", SANS, "-r",
               "0x2325,0x2327"],
    # A large font: far more glyph data than the board's RAM, of which only the glyphs shown are read.
    "large48": ["--size", "48", "--bpp", "8", "--font", MONO, "-r", "0x20-0x7e", "-r", "0xa0-0x24f", "-r",
                "0x370-0x3ff", "-r", "0x400-0x4ff", "-r", "0x2500-0x259f"],
}


def converter():
    local = os.path.join(ROOT, ".tools", "npm", "node_modules", ".bin", "lv_font_conv")
    if os.path.exists(local):
        return local
    found = shutil.which("lv_font_conv")
    if found is None:
        sys.exit("make_fonts: lv_font_conv is not installed (tools/setup.sh installs it)")
    return found


def levels_of(dump_dir, info, glyph, bpp):
    code = glyph["code"]
    pixels = glyph["pixels"]
    w, h = glyph["bbox"]["width"], glyph["bbox"]["height"]
    rows = [[p >> (8 - bpp) for p in row] for row in pixels]
    if w == 0 or h == 0:
        return rows
    picture = Image.open(os.path.join(dump_dir, "%x.png" % code)).convert("RGBA")
    # The picture's first row lies above the typographic ascent, or above the glyph's top when that is
    # higher; the glyph's rows follow from there.
    box_top = glyph["bbox"]["y"] + h
    top = max(info["typoAscent"] + 1, box_top) - box_top
    if top < 0 or top + h > picture.height or w > picture.width:
        sys.exit("make_fonts: %s glyph %x: the box does not fit its picture" % (dump_dir, code))
    top_levels = (1 << bpp) - 1
    for row in range(h):
        for col in range(w):
            r, g, b, _ = picture.getpixel((col, top + row))
            if not r == g == b:
                continue  # marked as beyond the advance: not pictured
            pictured = round((255 - r) * top_levels / 255)
            if pictured != rows[row][col]:
                sys.exit("make_fonts: %s glyph %x pixel (%d, %d): pictured %d, coverage gives %d"
                         % (dump_dir, code, col, row, pictured, rows[row][col]))
    return rows


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    conv = converter()
    for name, args in FONTS.items():
        bpp = int(args[args.index("--bpp") + 1])
        subprocess.run([conv, "--format", "bin", "--no-compress", "-o", os.path.join(out, name + ".bin")] + args,
                       check=True, stdout=subprocess.DEVNULL)
        with tempfile.TemporaryDirectory() as dump:
            subprocess.run([conv, "--format", "dump", "--full-info", "-o", dump] + args, check=True,
                           stdout=subprocess.DEVNULL)
            with open(os.path.join(dump, "font_info.json")) as f:
                info = json.load(f)
            lines = ["font %d %d %d" % (info["size"], info["ascent"], bpp)]
            for g in info["glyphs"]:
                box = g["bbox"]
                lines.append("glyph %d %d %d %d %d %d" % (g["code"], g["freetype"]["advance"]["x"], box["x"],
                                                          box["y"], box["width"], box["height"]))
                lines += [" ".join(str(v) for v in row) for row in levels_of(dump, info, g, bpp)]
        with open(os.path.join(out, name + ".glyphs"), "w") as f:
            f.write("\n".join(lines) + "\n")
    print("make_fonts: %d fonts in %s" % (len(FONTS), out))


if __name__ == "__main__":
    main()
