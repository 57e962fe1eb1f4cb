#!/usr/bin/env python3
"""The text terminal, checked against a small model of its rules written here.

1. terminalio.Terminal on tile grids over the built-in font: the bytes a, b, CR, LF scroll the ring of rows;
   ESC[2J clears with no scroll offset; ESC[5;10H on 80x24 and ESC[99;99H; ESC]0; and ESC]2; on the status
   bar; ESC[?25l shown as text; an e-acute the built-in font lacks; backspace, tab, ESC[nD, ESC[K, unknown
   sequences, sequences and characters cut between writes, and seeded random byte strings cut into
   writes. Every case's cursor and tiles are compared with the model's; a wide glyph of a font made by the
   LVGL font converter, written in the last column, leaves a space there and takes the first two cells of
   the next row.
2. The console on an ST7789 panel: a code.py that makes the display, gives the terminal's grids its own
   shader and place, and ends with a traceback; the wait and a REPL session, with the status bar. The panel's picture is compared pixel by pixel with one drawn
   here from the model's screen, the logo table and the glyphs: for the built-in font its own text table
   (parsed from the font's source), and for /fonts/terminal.lvfontbin, made by the LVGL font converter
   from DejaVu Sans Mono, the converter's own rasterisation (--format dump).
3. The settings: ONDREL_TERMINAL_FONT naming a font, a missing file (the standard path is tried) and a file
   that is no font (the built-in font); ONDREL_TERMINAL_SCALE.

Usage: display_terminal.py <ondrel> [--full]   (--full: 2000 random byte strings instead of 60)
"""
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from display_panels import ST7789_INIT, rgb565_on_glass  # noqa: E402
from hardware_board import Checks, ControlClient  # noqa: E402
from main_cycle import PROMPT, Board  # noqa: E402

try:
    from PIL import Image
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")
    from PIL import Image

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DEJAVU_MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
ESC = "\x1b"


def builtin_glyphs():
    """The built-in font's glyphs from its source table: {codepoint: rows of 0/1}, 6 x 12 each."""
    with open(os.path.join(ROOT, "shared-module", "fontio", "console_font.cpp")) as f:
        rows = re.findall(r'^    "([.# ]+)",$', f.read(), re.M)
    glyphs = {}
    for band in range(len(rows) // 12):
        for r in range(12):
            for k, cell in enumerate(rows[band * 12 + r].split(" ")):
                glyphs.setdefault(32 + band * 16 + k, []).append([1 if c == "#" else 0 for c in cell])
    return glyphs


def logo_picture():
    with open(os.path.join(ROOT, "supervisor", "shared", "display_terminal.cpp")) as f:
        return [[1 if c == "#" else 0 for c in row] for row in re.findall(r'^    "([.#]{12})",$', f.read(), re.M)]


class Model:
    """The terminal's rules: a scroll area of w x h cells whose rows are a ring (`top` is the row shown at
    the top), and a status bar of sw cells. Cells hold glyph indices; glyph(c) answers (index, wide) or
    None."""

    def __init__(self, w, h, sw, glyph):
        self.w, self.h, self.sw, self.glyph = w, h, sw, glyph
        self.space = glyph(" ")[0]
        self.cells = [[self.space] * w for _ in range(h)]
        self.status = [self.space] * sw
        self.x = self.y = self.sx = 0
        self.top = 1
        self.osc = None  # the command number while receiving status-bar text

    def put(self, c, status):
        """Places c at the scroll area's cursor (or the status bar's) and advances that cursor."""
        g = self.glyph(c)
        if g is None:
            return
        index, wide = g
        grid, width = ([self.status], self.sw) if status else (self.cells, self.w)
        pos = [self.sx, 0] if status else [self.x, self.y]

        def advance():
            pos[0] += 1
            if status:
                return  # text past the status bar's end is cut
            if pos[0] >= width:
                pos[0] = 0
                pos[1] += 1
            if pos[1] >= len(grid):
                pos[1] = 0
        if wide and pos[0] == width - 1:
            grid[pos[1]][pos[0]] = self.space
            row = pos[1]
            advance()
            if status:
                self.sx = pos[0]
                return
            else:
                # The next row becomes the bottom line before the glyph goes there.
                self.x, self.y = pos
                self.keep_bottom(row)
                pos = [self.x, self.y]
        grid[pos[1]][pos[0]] = index
        advance()
        if wide:
            grid[pos[1]][pos[0]] = index + 1
            advance()
        if status:
            self.sx = pos[0]
        else:
            self.x, self.y = pos

    def keep_bottom(self, y0):
        """The cursor normalised; entering the top row shown scrolls the ring and blanks that row."""
        if self.x >= self.w:
            self.x, self.y = self.x % self.w, self.y + 1
        self.y %= self.h
        if self.y != y0 and self.y == self.top:
            self.top = (self.y + 1) % self.h
            self.cells[self.y] = [self.space] * self.w
            self.x = 0

    def feed(self, text):
        i = 0
        while i < len(text):
            c = text[i]
            if self.osc is not None:
                if text.startswith(ESC + "\\", i):
                    self.osc, self.sx = None, 0
                    i += 2
                    continue
                if self.osc == 0 and self.sw and self.sx < self.sw:
                    if self.sx == 0:
                        self.status = [self.space] * self.sw
                    self.put(c, True)
                i += 1
                continue
            if c == ESC:
                i = self.escape(text, i)
                continue
            y0 = self.y
            if ord(c) >= 32:
                self.put(c, False)
            elif c == "\b":
                self.x = max(self.x - 1, 0)
            elif c == "\t":
                for _ in range(4):
                    self.put(" ", False)
            elif c == "\n":
                self.y += 1
            elif c == "\r":
                self.x = 0
            self.keep_bottom(y0)
            i += 1

    def escape(self, text, i):
        """The sequence at text[i] = ESC; answers where processing goes on (len(text) when the data ends
        inside it: the terminal keeps such a tail for the next write)."""
        s = text[i + 1:]
        if not s:
            return len(text)
        if s[0] not in "[]":
            return i + 1

        def number(j, limit):
            start = j
            while j < len(s) and j < limit and j - start < 5 and s[j].isdigit() and s[j] < "\x80":
                j += 1
            return int(s[start:j] or 0), j
        n, j = number(1, len(s))
        if j >= len(s):
            return len(text)
        t = s[j]
        if s[0] == "]":
            if t != ";":
                return i + 1
            self.osc = min(n, 0xFFFF)
            return i + 1 + j + 1
        col = 0
        if t == ";":
            for extra in range(2):
                if j >= len(s) or s[j] != ";":
                    break
                m, j = number(j + 1, 11)
                if extra == 0:
                    col = m
            if j >= len(s):
                return len(text)
            t = s[j]
        if t == "?":
            return i + 1
        if t == "D":
            self.x = max(self.x - n, 0)
        elif t == "H":
            self.x = min(max(col, 1) - 1, self.w - 1)
            self.y = (self.top + min(max(n, 1) - 1, self.h - 1)) % self.h
        elif t == "J" and n == 2:
            self.top = self.x = self.y = 0
            self.cells = [[self.space] * self.w for _ in range(self.h)]
        elif t == "K":
            self.cells[self.y][self.x:] = [self.space] * (self.w - self.x)
        return i + 1 + j + 1

    def state(self):
        return [self.x, self.y, [v for row in self.cells for v in row], self.status if self.sw else None]

    def screen(self):
        """The rows as shown, top first."""
        return [self.cells[(self.top + k) % self.h] for k in range(self.h)]


def builtin_glyph(c):
    return (ord(c) - 32, False) if 32 <= ord(c) <= 126 else None


# (name, width, height, status-bar width, the writes)
CASES = [
    ("a b CR LF", 10, 4, 0, [b"ab\r\n"]),
    ("ESC[2J", 10, 4, 0, [b"hello\r\nworld\r\n\x1b[2J", b"x\r\ny\r\nz\r\nw\r\nv"]),
    ("ESC[5;10H", 80, 24, 0, [b"one\r\ntwo\r\n\x1b[5;10H"]),
    ("ESC[5;10H then text", 80, 24, 0, [b"\r\n" * 30 + b"\x1b[5;10Hmark"]),
    ("ESC[99;99H", 80, 24, 0, [b"\r\n\r\n\r\n\x1b[99;99H"]),
    ("ESC[H", 10, 4, 0, [b"ab\r\ncd\x1b[H"]),
    ("OSC 0", 10, 3, 8, [b"\x1b]0;title\x1b\\"]),
    ("OSC 0 then OSC 2", 10, 3, 8, [b"\x1b]0;title\x1b\\\x1b]2;other\x1b\\"]),
    ("OSC 0 twice", 10, 3, 8, [b"\x1b]0;longer\x1b\\\x1b]0;ab\x1b\\after"]),
    ("OSC 0 past the bar", 10, 3, 4, [b"\x1b]0;abcdefg\x1b\\"]),
    ("OSC 0 without a status bar", 10, 3, 0, [b"\x1b]0;title\x1b\\x"]),
    ("ESC[?25l", 10, 3, 0, [b"\x1b[?25l"]),
    ("e acute", 10, 3, 0, [b"a\xc3\xa9b"]),
    ("backspace and tab", 10, 3, 0, [b"abc\b\bX\tY"]),
    ("ESC[nD and ESC[K", 10, 3, 0, [b"abcdefgh\x1b[3DZ\x1b[K", b"\x1b[D\x1b[99Dq"]),
    ("unknown sequences", 10, 3, 0, [b"a\x1b[1;31mb\x1b[0mc\x1bxd\x1b]e\x1b[123456Kf"]),
    ("line wrap and scroll", 4, 3, 0, [b"abcdefghijklmnop"]),
    ("sequence cut between writes", 80, 24, 0, [b"ab\x1b", b"[", b"5;1", b"0H", b"Z\x1b]", b"0;x"]),
    ("UTF-8 cut between writes", 10, 3, 6, [b"\x1b]0;", b"\xc3", b"\xa9t\x1b", b"\\a\xe2\x82", b"\xacb"]),
]



def random_cases(count, seed):
    """Byte strings rich in escape sequences, control codes and numbers, cut into writes at random places."""
    rng = random.Random(seed)
    alphabet = [b"\x1b", b"[", b"]", b";", b"?", b"\\", b"H", b"J", b"K", b"D", b"m", b"\r", b"\n", b"\b", b"\t",
                b"\xc3\xa9", b"\xe2\x82\xac", b"0", b"1", b"2", b"5", b"9", b"a", b"Z", b" ", b"~"]
    cases = []
    for k in range(count):
        data = b"".join(rng.choice(alphabet) for _ in range(rng.randrange(20, 200)))
        cuts = sorted(rng.sample(range(1, len(data)), min(4, len(data) - 1)))
        writes = [data[a:b] for a, b in zip([0] + cuts, cuts + [len(data)])]
        w, h = rng.choice([(4, 2), (7, 3), (12, 5), (80, 24)])
        cases.append(("random %d" % k, w, h, rng.choice([0, 3, 9]), writes))
    return cases


EDGE_PROGRAM = """
import displayio, terminalio
F = terminalio.FONT
pal = displayio.Palette(2)
def grid(w, h):
    return displayio.TileGrid(F.bitmap, pixel_shader=pal, width=w, height=h, tile_width=6, tile_height=12)
for name, w, h, sw, writes in CASES:
    sa = grid(w, h)
    sb = grid(sw, 1) if sw else None
    t = terminalio.Terminal(sa, F, status_bar=sb)
    n = sum(t.write(b) for b in writes)
    print(repr([name, n, t.cursor_x, t.cursor_y, [sa[i] for i in range(w * h)],
                [sb[i] for i in range(sw)] if sb else None]))
"""


def run_program(ondrel, home, program, adds=()):
    path = os.path.join(home, "prog.py")
    with open(path, "w") as f:
        f.write(program)
    args = [ondrel, "run", path]
    for a in adds:
        args += ["--add", a]
    res = subprocess.run(args, capture_output=True, timeout=120, env=dict(os.environ, ONDREL_HOME=home))
    return res.returncode, res.stdout.decode(errors="replace"), res.stderr.decode(errors="replace")


def check_edge_cases(checks, ondrel, home, random_count):
    cases = CASES + random_cases(random_count, 20)
    lines = []
    # In batches: the program's source must fit the board's heap.
    for first in range(0, len(cases), 80):
        batch = cases[first:first + 80]
        status, out, err = run_program(ondrel, home, "CASES = %r\n" % batch + EDGE_PROGRAM)
        checks.equal(status, 0, "edge cases exit status (%s)" % err.strip())
        got = [line for line in out.replace("\r\n", "\n").split("\n") if line.startswith("[")]
        checks.equal(len(got), len(batch), "edge cases: one line each")
        lines += got
    for (name, w, h, sw, writes), line in zip(cases, lines):
        got = eval(line)
        model = Model(w, h, sw, builtin_glyph)
        model.feed(b"".join(writes).decode())
        want = [name, sum(len(b) for b in writes)] + model.state()
        checks.equal(got, want, "edge case %s" % name)
    # Worked by hand from the rules: the fifth row on screen of an 80 x 24 area whose ring was turned by two
    # line feeds (row 1 became the bottom, then row 2), so the top row is 3 and the fifth is 7.
    checks.check(lines and eval(lines[2])[2:4] == [9, 7], "ESC[5;10H: column 9, ring row 7: %s" % lines[2][:40])


def converter():
    local = os.path.join(ROOT, ".tools", "npm", "node_modules", ".bin", "lv_font_conv")
    found = local if os.path.exists(local) else shutil.which("lv_font_conv")
    if found is None:
        sys.exit("display_terminal: lv_font_conv is not installed (tools/setup.sh installs it)")
    return found


def make_font(home, name, args):
    """The converter's binary font and its own rasterisation: (path, info, {code: glyph record})."""
    conv = converter()
    path = os.path.join(home, name + ".lvfontbin")
    subprocess.run([conv, "--format", "bin", "--no-compress", "--bpp", "1", "-o", path] + args, check=True,
                   stdout=subprocess.DEVNULL)
    dump = os.path.join(home, name + ".dump")
    subprocess.run([conv, "--format", "dump", "--full-info", "--bpp", "1", "-o", dump] + args, check=True,
                   stdout=subprocess.DEVNULL)
    with open(os.path.join(dump, "font_info.json")) as f:
        info = json.load(f)
    return path, info, {g["code"]: g for g in info["glyphs"]}


WIDE_PROGRAM = """
import displayio, lvfontio
font = lvfontio.OnDiskFont("/wide.lvfontbin", max_glyphs=64)
w, h = font.get_bounding_box()
import terminalio
pal = displayio.Palette(2)
sa = displayio.TileGrid(font.bitmap, pixel_shader=pal, width=6, height=3, tile_width=w, tile_height=h)
t = terminalio.Terminal(sa, font)
t.write("abcde\\u2327z".encode())
print(repr([t.cursor_x, t.cursor_y, [sa[i] for i in range(18)]]))
"""


def check_wide_glyph(checks, ondrel, home):
    path, _, _ = make_font(home, "wide", ["--size", "14", "--font", DEJAVU_MONO, "-r", "0x20-0x7e", "--font",
                                          DEJAVU_SANS, "-r", "0x2327"])
    status, out, err = run_program(ondrel, home, WIDE_PROGRAM, adds=[path + ":/wide.lvfontbin"])
    checks.equal(status, 0, "wide glyph exit status (%s)" % err.strip())
    got = eval(out.strip().splitlines()[-1])
    x, y, tiles = got
    row0, row1 = tiles[0:6], tiles[6:12]
    space = row0[5]
    # a..e fill columns 0-4, the wide glyph does not fit in column 5: a space there, both halves on the next
    # row, then z.
    checks.check(len(set(row0[:5])) == 5 and space not in row0[:5], "wide glyph: a-e distinct: %r" % row0)
    checks.check(row1[1] == row1[0] + 1 and row1[0] != space and row1[2] not in (space, row1[0]),
                 "wide glyph: two adjacent slots at the next row's start, then z: %r" % row1)
    checks.equal([x, y], [3, 1], "wide glyph: cursor after z")


SETTINGS_PROGRAM = """
import displayio, supervisor
supervisor.reset_terminal(240, 240)
g = displayio.ONDREL_TERMINAL
print(repr([g[0].tile_width, g[0].tile_height, g[0].width, g[0].height, g.scale]))
"""


def check_settings(checks, ondrel, home, font_path):
    """ONDREL_TERMINAL_FONT and ONDREL_TERMINAL_SCALE: the font file named, the standard one when the named
    one is missing, the built-in font when the named file is no font; the scale given."""
    garbage = os.path.join(home, "garbage.bin")
    with open(garbage, "wb") as f:
        f.write(b"not a font" * 20)
    fonts = os.path.join(home, "fonts")
    os.makedirs(fonts, exist_ok=True)
    shutil.copy(font_path, os.path.join(fonts, "terminal.lvfontbin"))
    standard = fonts + ":/fonts"
    cases = [
        # (settings.toml, files added, want: cell width, height, columns, scroll rows, scale)
        ('ONDREL_TERMINAL_FONT = "/my.bin"\n', [font_path + ":/my.bin"], [8, 14, 30, 16, 1]),
        ('ONDREL_TERMINAL_FONT = "/none.bin"\n', [standard], [8, 14, 30, 16, 1]),
        ('ONDREL_TERMINAL_FONT = "/garbage.bin"\n', [garbage + ":/garbage.bin", standard],
         [6, 12, 40, 19, 1]),
        ("ONDREL_TERMINAL_SCALE = 3\n", [], [6, 12, 13, 5, 3]),
        ("ONDREL_TERMINAL_SCALE = 0\n", [], [6, 12, 40, 19, 1]),
    ]
    for settings, adds, want in cases:
        path = os.path.join(home, "settings.toml")
        with open(path, "w") as f:
            f.write(settings)
        status, out, err = run_program(ondrel, home, SETTINGS_PROGRAM, adds=adds + [path + ":/settings.toml"])
        got = eval(out.strip().splitlines()[-1]) if status == 0 else err
        checks.equal(got, want, "settings %r" % settings.strip())


KEPT_BITMAP_PROGRAM = """
import displayio, supervisor
g = displayio.ONDREL_TERMINAL
supervisor.reset_terminal(240, 240)
held = g[0].bitmap
w0 = held.width
supervisor.reset_terminal(120, 96)
print(repr([w0, held.width, held is g[0].bitmap, held is g[2].bitmap]))
"""


def check_kept_font_bitmap(checks, ondrel, home, font_path):
    """A program keeps the console font's cache bitmap (the text grids' bitmap) while the terminal starts
    again for another size: what it holds is the new font's bitmap, not the closed font's freed one. The
    font has 95 glyphs of one width 8, so the cache holds min(cells, 95) slots: 30 x 17 cells on 240 x 240,
    15 x 6 on 120 x 96."""
    fonts = os.path.join(home, "fonts")
    os.makedirs(fonts, exist_ok=True)
    shutil.copy(font_path, os.path.join(fonts, "terminal.lvfontbin"))
    status, out, err = run_program(ondrel, home, KEPT_BITMAP_PROGRAM, adds=[fonts + ":/fonts"])
    got = eval(out.strip().splitlines()[-1]) if status == 0 else (status, err)
    checks.equal(got, [95 * 8, 90 * 8, True, True], "console font bitmap kept across a restart")


CODE = """
import time, board, displayio, fourwire, busdisplay
time.sleep(0.2)
print("BEFORE")
displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), command=board.D9, chip_select=board.D10, reset=board.D8, baudrate=32000000)
d = busdisplay.BusDisplay(bus, INIT, width=240, height=240)
print("Hello from code.py")
# The program's own shader and place for the terminal's grids, kept only by them: the end of the run puts
# the terminal's back.
pal = displayio.Palette(2)
pal[0] = 0x0000FF
pal[1] = 0xFF0000
displayio.ONDREL_TERMINAL[0].pixel_shader = pal
displayio.ONDREL_TERMINAL[0].x = 7
displayio.ONDREL_TERMINAL[2].hidden = True
del pal
import gc
gc.collect()
for i in range(3):
    print("line", i, "of the program's output")
def fail():
    return 1 / 0
fail()
"""

WIRING = '[[spi]]\nname = "tft"\nmodel = "st7789"\ncs = "D10"\ndc = "D9"\nreset = "D8"\n'
LOGO_COLOR = rgb565_on_glass(0x3399FF)


def expected_picture(model, cell_picture, cell_w, cell_h, scale=1):
    """The panel's picture of the terminal group laid out for 240 x 240 (scale 1)."""
    size = 240
    im = Image.new("RGB", (size, size), (0, 0, 0))
    px = im.load()
    columns, rows = size // cell_w, size // cell_h
    status_columns = (size - 12 - 1) // cell_w

    def cell(x0, y0, index):
        pic = cell_picture(index)
        for y in range(cell_h):
            for x in range(cell_w):
                if 0 <= x0 + x < size and 0 <= y0 + y < size:
                    px[x0 + x, y0 + y] = (255, 255, 255) if pic[y][x] else (0, 0, 0)
    sy = size - (rows - 1) * cell_h
    for k, row in enumerate(model.screen()):
        for c, index in enumerate(row):
            cell(size - columns * cell_w + c * cell_w, sy + k * cell_h, index)
    for y, row in enumerate(logo_picture()):
        for x, v in enumerate(row):
            px[x, y] = LOGO_COLOR if v else (0, 0, 0)
    for c, index in enumerate(model.status):
        cell(size - status_columns * cell_w + c * cell_w, 12 - cell_h, index)
    return im


def differences(got, want):
    return [(x, y) for y in range(want.size[1]) for x in range(want.size[0])
            if got.getpixel((x, y)) != want.getpixel((x, y))]


def compare_panel(checks, control, home, tag, text, glyph, cell_picture, cell_w, cell_h):
    """The panel against the model fed with what the console showed after code.py's marker."""
    start = text.find("BEFORE\r\n")
    checks.check(start >= 0, tag + ": code.py's marker in the console")
    shown = text[start + len("BEFORE\r\n"):]
    model = Model(240 // cell_w, 240 // cell_h - 1, (240 - 13) // cell_w, glyph)
    model.feed(shown)
    want = expected_picture(model, cell_picture, cell_w, cell_h)
    shot = os.path.join(home, "shot.png")
    diffs = ["not compared"]
    # The panel is redrawn by the board's background refresh: wait for it to catch up.
    deadline = time.monotonic() + 20
    while diffs and time.monotonic() < deadline:
        control.request("screenshot", device="tft", path=shot)
        got = Image.open(shot).convert("RGB")
        diffs = differences(got, want) if got.size == want.size else ["size %r" % (got.size,)]
        if diffs:
            time.sleep(0.2)
    keep = os.environ.get("ONDREL_KEEP_PICTURES")  # a folder for both pictures, to look at them
    if keep:
        shutil.copy(shot, os.path.join(keep, tag + "-got.png"))
        want.save(os.path.join(keep, tag + "-want.png"))
    checks.check(not diffs, "%s: %d pixels differ, first at %r" % (tag, len(diffs), diffs[:1]))
    return model


def console_session(checks, ondrel, home, tag, glyph, cell_picture, cell_w, cell_h):
    """Boots a board with the panel, lets code.py fail, then uses the REPL; the panel is compared at the
    wait after the traceback and after the REPL session."""
    wiring = os.path.join(home, "wiring.toml")
    with open(wiring, "w") as f:
        f.write(WIRING)
    sock = os.path.join(home, "control.sock")
    b = Board(home, {"code.py": CODE.replace("INIT", ST7789_INIT)}, boot_args=("--wiring", wiring, "--control", sock))
    try:
        control = ControlClient(sock, connect_timeout=30)
        text = b.expect(PROMPT) + PROMPT
        model = compare_panel(checks, control, home, tag + " traceback", text, glyph, cell_picture, cell_w, cell_h)
        screen = "".join("".join(chr(32 + i) if glyph is builtin_glyph else chr(i) for i in row)
                            for row in model.screen())
        checks.check("ZeroDivisionError: division by zero" in screen and 'File "code.py", line 23' in screen,
                     tag + ": the traceback on the screen")
        status = "".join(chr(32 + i) if glyph is builtin_glyph else chr(i) for i in model.status)
        checks.check(status.startswith("23@code.py ZeroDivision"), tag + ": status bar %r" % status)
        b.send(b"\r")
        text += b.expect(">>> ") + ">>> "
        for line in ("1 + 2", "print('hello, terminal')", "[x * x for x in range(12)]"):
            b.send(line.encode() + b"\r")
            text += b.expect(">>> ") + ">>> "
        compare_panel(checks, control, home, tag + " REPL", text, glyph, cell_picture, cell_w, cell_h)
    finally:
        b.power_off()


def main():
    ondrel = sys.argv[1]
    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="ondrel-terminal-") as home:
        check_edge_cases(checks, ondrel, home, 2000 if "--full" in sys.argv else 60)
        check_wide_glyph(checks, ondrel, home)
    glyphs = builtin_glyphs()
    checks.equal(sorted(glyphs), list(range(32, 127)), "the built-in font's table: 95 glyphs")
    with tempfile.TemporaryDirectory(prefix="ondrel-terminal-") as home:
        console_session(checks, ondrel, home, "built-in font", builtin_glyph, lambda i: glyphs[32 + i], 6, 12)
    with tempfile.TemporaryDirectory(prefix="ondrel-terminal-") as home:
        path, info, dumped = make_font(home, "mono14", ["--size", "14", "--font", DEJAVU_MONO, "-r", "0x20-0x7e"])
        with open(path, "rb") as f:
            font_file = f.read()
        cell_w, cell_h = 8, info["size"]
        # Cells hold the codepoints themselves in the model; each is drawn as the converter rasterised it, at
        # the box the font file gives, from the ascent down.
        pictures = {}

        def cell_picture(code):
            if code not in pictures:
                g = dumped[code]
                pic = [[0] * cell_w for _ in range(cell_h)]
                box = g["bbox"]
                for r, row in enumerate(g["pixels"]):
                    for c, v in enumerate(row):
                        x, y = box["x"] + c, info["ascent"] - box["height"] - box["y"] + r
                        if 0 <= x < cell_w and 0 <= y < cell_h and v >= 128:
                            pic[y][x] = 1
                pictures[code] = pic
            return pictures[code]
        checks.equal(dumped[ord("A")]["freetype"]["advance"]["x"], cell_w, "DejaVu Sans Mono 14: advance 8")
        check_settings(checks, ondrel, home, path)
        check_kept_font_bitmap(checks, ondrel, home, path)
        ondisk_session(checks, ondrel, home, font_file, dumped, cell_picture, cell_w, cell_h)
    return checks.report("display_terminal")


def ondisk_session(checks, ondrel, home, font_file, dumped, cell_picture, cell_w, cell_h):
    host = os.path.join(home, "terminal.lvfontbin")
    with open(host, "wb") as f:
        f.write(font_file)

    def glyph(c):
        return (ord(c), False) if ord(c) in dumped else None
    # The board gets the font through the drive tool before boot (Board puts text files only).
    image = os.path.join(home, "flash.img")
    subprocess.run([ondrel, "drive", "--flash", image, "mkfs"], check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, ONDREL_HOME=home))
    for args in (("mkdir", "/fonts"), ("put", host, "/fonts/terminal.lvfontbin")):
        subprocess.run([ondrel, "drive", "--flash", image, *args], check=True, stdout=subprocess.DEVNULL,
                       env=dict(os.environ, ONDREL_HOME=home))
    console_session(checks, ondrel, home, "on-disk font", glyph, cell_picture, cell_w, cell_h)


if __name__ == "__main__":
    sys.exit(main())
