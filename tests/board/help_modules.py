#!/usr/bin/env python3
"""help("modules") on the simulated board: the built-in module names sorted, in four columns ordered down
the columns, every name but the last of its row padded to the next multiple of 18 characters. Every name is
one of the two module tables the firmware may have, each at most once, and the modules this tree builds
are all there.

Usage: help_modules.py <ondrel>
"""
import os
import re
import subprocess
import sys
import tempfile

# The built-in module table (56 entries) and the extensible one (5): every name help may list.
BUILTIN_TABLE = [
    "__future__", "__main__", "_bleio", "quenmark_bus_device", "quenmark_bus_device.i2c_device",
    "quenmark_bus_device.spi_device", "aesio", "audiobusio", "audiocore", "audiodelays", "audiofilters",
    "audiofreeverb", "audiomixer", "audiomp3", "bitmapfilter", "bitmaptools", "board", "builtins", "busdisplay",
    "busio", "digitalio", "displayio", "epaperdisplay", "fontio", "fourwire", "framebufferio", "gc", "getpass",
    "gifio", "hashlib", "i2cdisplaybus", "jpegio", "lvfontio", "math", "microcontroller", "halvyn", "msgpack",
    "os", "rainbowio", "random", "rotaryio", "sdcardio", "sharpdisplay", "storage", "struct", "supervisor",
    "synthio", "sys", "terminalio", "tilepalettemapper", "time", "traceback", "usb_cdc", "vectorio", "warnings",
    "zlib",
]
EXTENSIBLE_TABLE = ["array", "collections", "errno", "io", "json"]
# The modules built so far, among them those whose contents are not specified further (each the least that
# meets the table). A module that lands is added here.
BUILT = [
    "__future__", "__main__", "builtins", "gc", "halvyn", "math", "os", "random", "storage", "struct",
    "supervisor", "sys", "time", "traceback", "usb_cdc", "array", "collections", "errno", "io",
    "bitmapfilter", "gifio", "jpegio", "epaperdisplay", "framebufferio", "sharpdisplay", "audiomp3",
    "audiofilters", "audiofreeverb",
    "aesio", "hashlib", "zlib", "warnings", "getpass", "rainbowio", "msgpack", "json", "audiobusio",
    "board", "busio", "digitalio", "microcontroller", "quenmark_bus_device", "quenmark_bus_device.i2c_device",
    "quenmark_bus_device.spi_device", "rotaryio",
    "sdcardio",
    "_bleio",
    "bitmaptools",
    "vectorio",
    "lvfontio",
    "fontio", "terminalio",
]


def main() -> int:
    ondrel = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="ondrel-help-") as home:
        prog = os.path.join(home, "prog.py")
        with open(prog, "w") as f:
            f.write('help("modules")\n')
        out = subprocess.run([ondrel, "run", prog], capture_output=True, timeout=60,
                             env=dict(os.environ, ONDREL_HOME=home)).stdout.decode()
    out = re.sub(r"\x1b\][^\x1b]*\x1b\\", "", out)  # status-line titles
    lines = out.replace("\r\n", "\n").split("\n")
    end = lines.index("Plus any modules on the filesystem")
    rows = lines[:end]
    names = []
    table = [[] for _ in rows]
    for r, line in enumerate(rows):
        pos = 0
        while pos < len(line):
            stop = line.find(" ", pos)
            name = line[pos:] if stop < 0 else line[pos:stop]
            table[r].append(name)
            if stop < 0:
                break
            nxt = (len(line[:pos]) + len(name)) // 18 * 18 + 18
            if line[stop:nxt].strip() or (nxt < len(line) and line[nxt] == " "):
                print(f"row {r}: padding after {name!r} does not reach column {nxt}: {line!r}")
                return 1
            pos = nxt
    n_rows = len(rows)
    count = sum(len(t) for t in table)
    if n_rows != (count + 3) // 4:
        print(f"{count} names in {n_rows} rows")
        return 1
    # Column-major order: item i of the sorted list sits in row i % rows, column i // rows.
    for c in range(4):
        for r in range(n_rows):
            if c < len(table[r]):
                names.append(table[r][c])
    if names != sorted(names):
        print("names are not sorted down the columns:", names)
        return 1
    assert len(BUILTIN_TABLE) == 56 and len(EXTENSIBLE_TABLE) == 5
    strays = [n for n in names if n not in BUILTIN_TABLE + EXTENSIBLE_TABLE]
    twice = sorted({n for n in names if names.count(n) > 1})
    missing = [n for n in BUILT if n not in names]
    if strays or twice or missing:
        print(f"not in the module tables: {strays}; listed twice: {twice}; missing: {missing}")
        return 1
    print(f"help(\"modules\"): {count} names in {n_rows} rows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
