#!/usr/bin/env python3
"""The heap in an arena far larger than the board's (`ondrel run --arena`), where a full heap may grow before
it collects: a program that keeps a few megabytes alive while it makes a hundred times as much garbage prints
what the host's CPython prints, and its peak RAM stays a small part of the arena, so collections still
happen. The same program at the board's own arena, scaled down, prints what CPython prints too.

Usage: large_arena_heap.py <ondrel>
"""
import os
import re
import subprocess
import sys
import tempfile

ONDREL = sys.argv[1]
LARGE_ARENA = 256 * 1024 * 1024
PEAK_LIMIT = 48 * 1024 * 1024  # the live data needs about 4 MiB; a heap that never collects passes 100 MiB

PROGRAM = """
KEEP = {keep}
ROUNDS = {rounds}
SIZE = {size}
kept = [[i, str(i), (i, i + 1)] for i in range(KEEP)]
total = 0
for r in range(ROUNDS):
    garbage = [(j, [j] * 3) for j in range(SIZE)]
    total += len(garbage) + garbage[r % SIZE][1][2]
    if r % 97 == 0:
        kept[r % KEEP] = [r, str(r), (r, r + 1)]
print(total, sum(k[0] for k in kept), sum(len(k[1]) for k in kept), kept[-1][2])
"""


def run_case(keep, rounds, size, arena):
    src = PROGRAM.format(keep=keep, rounds=rounds, size=size)
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "heap_churn.py")
        with open(path, "w") as f:
            f.write(src)
        expected = subprocess.run([sys.executable, path], capture_output=True, text=True, timeout=120).stdout
        args = [ONDREL, "run", path, "--stats"] + (["--arena", str(arena)] if arena else [])
        r = subprocess.run(args, capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=120)
    got = r.stdout.replace("\r\n", "\n")
    m = re.search(r"peak RAM of the run (\d+) bytes", r.stderr)
    return expected, got, r.returncode, int(m.group(1)) if m else None


failures = []
expected, got, rc, peak = run_case(40000, 1500, 2000, LARGE_ARENA)
if rc != 0 or got != expected:
    failures.append(f"large arena: status {rc}, printed {got!r}, CPython {expected!r}")
if peak is None or peak > PEAK_LIMIT:
    failures.append(f"large arena: peak RAM {peak} bytes, more than {PEAK_LIMIT}")
expected, got, rc, _ = run_case(1000, 300, 200, 0)
if rc != 0 or got != expected:
    failures.append(f"board arena: status {rc}, printed {got!r}, CPython {expected!r}")
for f in failures:
    print("FAIL:", f)
print("large arena peak RAM", peak)
print("large_arena_heap:", "FAILED" if failures else "passed")
sys.exit(1 if failures else 0)
