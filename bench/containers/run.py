#!/usr/bin/env python3
"""Container benchmark: dict and set operations and sorting, on the simulated board and on the host CPython.

Runs every program in this folder with `ondrel run --stats` (the code run's time as the board reports it,
without start-up) and with the host's python3 (the time of running the same file, without interpreter
start-up), checks that both print the same result, and prints the two times side by side.

    bench/containers/run.py --ondrel build/sim/host/ondrel [--arena BYTES] [--repeat N]
"""
import argparse
import os
import pathlib
import re
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
PROGRAMS = ["dict_ops.py", "dict_misses.py", "set_ops.py", "sort.py", "sort_sorted.py"]
CPYTHON_TIMER = (
    "import runpy, sys, time\n"
    "t = time.perf_counter()\n"
    "runpy.run_path(sys.argv[1], run_name='__main__')\n"
    "print('cpython: run %.6f s' % (time.perf_counter() - t), file=sys.stderr)\n"
)


def run_ondrel(ondrel, program, arena):
    cmd = [ondrel, "run", str(program), "--stats"]
    if arena:
        cmd += ["--arena", str(arena)]
    with tempfile.TemporaryDirectory(prefix="ondrel-bench-") as home:
        proc = subprocess.run(cmd, capture_output=True, env=dict(os.environ, ONDREL_HOME=home), timeout=600)
    m = re.search(r"run ([0-9.]+) s", proc.stderr.decode())
    if proc.returncode != 0 or m is None:
        sys.exit(f"{program.name}: ondrel failed ({proc.returncode}):\n{proc.stdout.decode()}{proc.stderr.decode()}")
    return proc.stdout.decode().replace("\r\n", "\n"), float(m.group(1))


def run_cpython(program):
    proc = subprocess.run([sys.executable, "-c", CPYTHON_TIMER, str(program)], capture_output=True, timeout=600)
    m = re.search(r"cpython: run ([0-9.]+) s", proc.stderr.decode())
    if proc.returncode != 0 or m is None:
        sys.exit(f"{program.name}: python3 failed:\n{proc.stderr.decode()}")
    return proc.stdout.decode(), float(m.group(1))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--ondrel", required=True)
    ap.add_argument("--arena", type=int, default=0, help="heap bytes for the board (default: the board's)")
    ap.add_argument("--repeat", type=int, default=3, help="runs per program; the best time counts")
    args = ap.parse_args()
    print(f"{'program':<14}{'ondrel s':>12}{'cpython s':>12}{'ratio':>9}   arena: "
          f"{args.arena or 'board default'}")
    for name in PROGRAMS:
        program = HERE / name
        ours, theirs = [], []
        for _ in range(args.repeat):
            out_o, t_o = run_ondrel(args.ondrel, program, args.arena)
            out_c, t_c = run_cpython(program)
            ours.append(t_o)
            theirs.append(t_c)
        if out_o != out_c:
            sys.exit(f"{name}: outputs differ:\nondrel:  {out_o!r}\ncpython: {out_c!r}")
        o, c = min(ours), min(theirs)
        print(f"{name:<14}{o:>12.4f}{c:>12.4f}{o / c:>8.1f}x")


if __name__ == "__main__":
    main()
