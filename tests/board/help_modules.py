#!/usr/bin/env python3
"""help("modules") on the simulated board: the built-in module names sorted, in four columns ordered down
the columns, every name but the last of its row padded to the next multiple of 18 characters.

Usage: help_modules.py <ondrel>
"""
import os
import re
import subprocess
import sys
import tempfile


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
    for must in ["builtins", "collections", "io", "sys"]:
        if must not in names:
            print(f"{must} missing from {names}")
            return 1
    print(f"help(\"modules\"): {count} names in {n_rows} rows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
