#!/usr/bin/env python3
"""Writes the BMP reader's fuzz corpus (tests/fuzz/corpus/bmp_header/): small images saved by Pillow (1, 8, 24
and 32 bits per pixel) and by ImageMagick's convert (the core, version 3 and version 5 headers; 1, 4, 8, 16 with
5-6-5 and 5-5-5 bit fields, 24 and 32 bits; an RLE-compressed file; a version 3 file with bit fields but no
masks, as convert writes one), plus a few cut short. Run again only to change the corpus.

Usage: make_bmp_corpus.py
"""
import os
import subprocess
import sys
import tempfile

try:
    from PIL import Image
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")
    from PIL import Image

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "bmp_header")

# (file name, convert arguments before the output, output prefix)
CONVERT = [
    ("im_core_1.bmp", ["-monochrome"], "BMP2:"),
    ("im_core_24.bmp", ["-alpha", "off"], "BMP2:"),
    ("im_v3_4.bmp", ["-colors", "16", "-type", "palette", "-compress", "none"], "BMP3:"),
    ("im_v3_24.bmp", ["-alpha", "off"], "BMP3:"),
    ("im_v3_565_no_masks.bmp", ["-alpha", "off", "-define", "bmp:subtype=RGB565"], "BMP3:"),
    ("im_v4_1.bmp", ["-monochrome"], ""),
    ("im_v5_4.bmp", ["-colors", "16", "-type", "palette", "-compress", "none"], ""),
    ("im_v5_8.bmp", ["-type", "palette", "-compress", "none"], ""),
    ("im_v5_8_rle.bmp", ["-type", "palette"], ""),
    ("im_v5_565.bmp", ["-alpha", "off", "-define", "bmp:subtype=RGB565"], ""),
    ("im_v5_555.bmp", ["-alpha", "off", "-define", "bmp:subtype=RGB555"], ""),
    ("im_v5_24.bmp", ["-alpha", "off"], ""),
    ("im_v5_32.bmp", ["-alpha", "on"], ""),
]


def source():
    im = Image.new("RGBA", (9, 5))
    for y in range(5):
        for x in range(9):
            im.putpixel((x, y), (x * 61 % 256, y * 97 % 256, (x * y * 29 + 11) % 256, 128 + x * 10))
    return im


def main():
    os.makedirs(OUT, exist_ok=True)
    im = source()
    im.convert("1").save(os.path.join(OUT, "pil_1.bmp"))
    im.convert("L").save(os.path.join(OUT, "pil_8_grey.bmp"))
    im.convert("RGB").quantize(6).save(os.path.join(OUT, "pil_8_palette.bmp"))
    im.convert("RGB").save(os.path.join(OUT, "pil_24.bmp"))
    im.save(os.path.join(OUT, "pil_32.bmp"))
    with tempfile.TemporaryDirectory() as d:
        png = os.path.join(d, "src.png")
        im.save(png)
        for name, args, prefix in CONVERT:
            subprocess.run(["convert", png, *args, prefix + os.path.join(OUT, name)], check=True)
    for name, keep in (("pil_24.bmp", 40), ("im_v5_8.bmp", 300), ("im_v5_565.bmp", 140)):
        with open(os.path.join(OUT, name), "rb") as f:
            data = f.read()
        with open(os.path.join(OUT, "cut_%d_" % keep + name), "wb") as f:
            f.write(data[:keep])


if __name__ == "__main__":
    main()
