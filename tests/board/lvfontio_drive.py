#!/usr/bin/env python3
"""lvfontio.OnDiskFont on the board with its 350568-byte arena: a font file of the LVGL font converter
more than twice that size, put on the drive, opens with its cache the only memory it takes; its cell is
the converter's advance and size; a missing file, a cut file and a wrong argument raise their errors.

Usage: lvfontio_drive.py <ondrel>
"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "unit", "lvfontio"))
import make_fonts  # noqa: E402  (the converter and the fonts of the unit tests)

ONDREL = sys.argv[1]
ARGS = make_fonts.FONTS["large48"]

PROGRAM = """\
import gc, lvfontio
gc.collect()
free = gc.mem_free()
font = lvfontio.OnDiskFont("/fonts/large.bin", max_glyphs=30)
gc.collect()
used = free - gc.mem_free()
b = font.bitmap
print(font.get_bounding_box(), b.width, b.height)
# The heap grows and reports in whole areas, so the cache's cost is seen only roughly.
print(used < 2 * b.width * b.height)
for path in ("/fonts/none.bin", "/fonts/cut.bin", "/code.py"):
    try:
        lvfontio.OnDiskFont(path)
    except ValueError as e:
        print(path, e)
try:
    lvfontio.OnDiskFont(b"/fonts/large.bin")
except TypeError as e:
    print(e)
font.deinit()
try:
    font.get_bounding_box()
except ValueError as e:
    print("deinit:", e)
"""


def main():
    conv = make_fonts.converter()
    with tempfile.TemporaryDirectory() as d:
        fonts = os.path.join(d, "fonts")
        os.makedirs(fonts)
        large = os.path.join(fonts, "large.bin")
        subprocess.run([conv, "--format", "bin", "--no-compress", "-o", large] + ARGS, check=True,
                       stdout=subprocess.DEVNULL)
        dump = os.path.join(d, "dump")
        subprocess.run([conv, "--format", "dump", "-o", dump] + ARGS, check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(dump, "font_info.json")) as f:
            info = json.load(f)
        advance = next(g for g in info["glyphs"] if g["code"] == ord("M"))["freetype"]["advance"]["x"]
        data = open(large, "rb").read()
        assert len(data) > 2 * 350568, len(data)
        with open(os.path.join(fonts, "cut.bin"), "wb") as f:
            f.write(data[:300])
        with open(os.path.join(d, "code.py"), "w") as f:
            f.write(PROGRAM)
        p = subprocess.run([ONDREL, "run", "code.py", "--add", fonts + ":/fonts"], cwd=d, capture_output=True,
                           text=True, timeout=120)
        assert p.returncode == 0, (p.returncode, p.stdout, p.stderr)
        # The cache: 30 cells of the advance, the font's size high, one byte per pixel at 8 bits.
        expected = "\n".join([
            "(%d, 48) %d 48" % (advance, 30 * advance),
            "True",
            "/fonts/none.bin File not found",
            "/fonts/cut.bin Invalid file",
            "/code.py Invalid file",
            "file_path must be of type str, not bytes",
            "deinit: Object has been deinitialized and can no longer be used. Create a new object.",
        ]) + "\n"
        assert p.stdout == expected, p.stdout
    print("on-disk font on the drive: ok")


if __name__ == "__main__":
    main()
