#!/usr/bin/env python3
"""Classic interpreter benchmarks on the simulated board and on host CPython, in one run.

Each program in this folder starts with a line `N = <size>`; the runner replaces it with the size of the
configuration. Every program runs on `ondrel run --stats` and on `python3`; the time is that of compiling and
running the program (for the board the code run as `--stats` reports it, without power-up; for CPython
compile() plus exec() timed inside the process), the best of three runs, and the report gives the ratio
board / CPython. The board's peak RAM of the run (heap areas, Python stack and everything else the run took
from the board's RAM) also comes from `--stats`. Two configurations: "desktop" sizes on a 16 MiB arena (a
model of the board with more RAM, for timing only) and "board" sizes that fit the real 350568-byte arena.
"""
import argparse
import os
import pathlib
import re
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
BOARD_ARENA = 350568
DESKTOP_ARENA = 16 * 1024 * 1024
# name: (desktop size, board size)
SIZES = {
    "fib": (24, 18),
    "loops": (300000, 30000),
    "methods": (100000, 10000),
    "closures": (100000, 10000),
    "exceptions": (30000, 3000),
    "generators": (100000, 10000),
    "data": (5000, 2000),
    "nbody": (20000, 2000),
    "attributes": (200000, 20000),
}


def sized(source: str, n: int) -> str:
    return re.sub(r"^N = \d+", f"N = {n}", source, count=1)


CPYTHON_TIMER = ("import sys, time\n"
                 "src = open(sys.argv[1]).read()\n"
                 "t = time.perf_counter()\n"
                 "exec(compile(src, sys.argv[1], 'exec'), {'__name__': '__main__'})\n"
                 "print('cpython: run %.6f s' % (time.perf_counter() - t), file=sys.stderr)\n")


def best_of(cmd, env, repeat):
    best, proc = None, None
    for _ in range(repeat):
        p = subprocess.run(cmd, capture_output=True, env=env)
        m = re.search(rb"run ([0-9.]+) s", p.stderr)
        t = float(m.group(1)) if m else float("inf")
        if best is None or t < best:
            best, proc = t, p
    return best, proc


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ondrel", required=True)
    ap.add_argument("--python", default="python3")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("programs", nargs="*", default=list(SIZES))
    args = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="ondrel-bench-") as tmp:
        env = dict(os.environ, ONDREL_HOME=tmp)
        print(f"{'program':<11} {'config':<8} {'N':>7} {'arena':>9} {'ondrel s':>9} {'cpython s':>9} {'ratio':>7} "
              f"{'peak RAM':>9}  output")
        for config, arena, index in (("desktop", DESKTOP_ARENA, 0), ("board", BOARD_ARENA, 1)):
            for name in args.programs:
                n = SIZES[name][index]
                prog = pathlib.Path(tmp, f"{name}.py")
                prog.write_text(sized((HERE / f"{name}.py").read_text(), n))
                tb, pb = best_of([args.ondrel, "run", str(prog), "--arena", str(arena), "--stats"], env, args.repeat)
                tc, pc = best_of([args.python, "-c", CPYTHON_TIMER, str(prog)], env, args.repeat)
                m = re.search(rb"peak RAM of the run (\d+) bytes", pb.stderr)
                peak = int(m.group(1)) if m else -1
                same = "same" if pb.stdout == pc.stdout and pb.returncode == 0 else \
                    f"DIFFERS (exit {pb.returncode}): {pb.stdout[-80:]!r}"
                print(f"{name:<11} {config:<8} {n:>7} {arena:>9} {tb:>9.3f} {tc:>9.3f} {tb / tc:>7.2f} {peak:>9}  {same}")
                sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
