#!/usr/bin/env python3
"""String benchmark: runs each program on the simulated board (`ondrel run`) and on the host's CPython in
the same run and prints both times.

Each time is the best CPU time (user + system, so other load on the machine does not count) of --repeat
runs of the whole process, less the best time of an empty program on the
same side (board start-up, interpreter start-up), so the figure is the program's own work. Both sides must
print the same checksum.

usage: bench/strings/run.py --ondrel build/sim/host/ondrel [--arena BYTES] [--repeat N]
"""
import argparse
import os
import pathlib
import resource
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
PROGRAMS = ["build.py", "format.py", "methods.py"]


def child_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def best_time(cmd, env, repeat):
    """Best CPU time (user + system) of the process over `repeat` runs, and its output."""
    best, out = None, None
    for _ in range(repeat):
        t0 = child_cpu()
        proc = subprocess.run(cmd, capture_output=True, env=env, stdin=subprocess.DEVNULL)
        dt = child_cpu() - t0
        if proc.returncode != 0:
            sys.exit(f"{' '.join(cmd)} failed ({proc.returncode}):\n{proc.stdout.decode()}{proc.stderr.decode()}")
        out = proc.stdout.decode().strip()
        best = dt if best is None else min(best, dt)
    return best, out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ondrel", required=True)
    ap.add_argument("--arena", type=int, default=0, help="heap bytes for the board (0: the board's own)")
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="ondrel-bench-") as home:
        env = dict(os.environ, ONDREL_HOME=home)
        empty = pathlib.Path(home) / "empty.py"
        empty.write_text("pass\n")

        def board(prog):
            cmd = [args.ondrel, "run"]
            if args.arena:
                cmd += ["--arena", str(args.arena)]
            return cmd + [str(prog)]

        board_base, _ = best_time(board(empty), env, args.repeat)
        host_base, _ = best_time([sys.executable, str(empty)], env, args.repeat)
        arena = f"--arena {args.arena}" if args.arena else "the board's own arena"
        print(f"strings benchmark, CPU time, best of {args.repeat}, start-up subtracted "
              f"(board {board_base * 1000:.0f} ms, CPython {host_base * 1000:.0f} ms); heap: {arena}")
        print(f"{'program':<12}{'ondrel ms':>12}{'CPython ms':>12}{'ratio':>8}")
        for name in PROGRAMS:
            prog = HERE / name
            tb, ob = best_time(board(prog), env, args.repeat)
            th, oh = best_time([sys.executable, str(prog)], env, args.repeat)
            if ob != oh:
                sys.exit(f"{name}: checksums differ: board {ob!r}, CPython {oh!r}")
            tb, th = max(tb - board_base, 0.0), max(th - host_base, 1e-6)
            print(f"{name:<12}{tb * 1000:>12.1f}{th * 1000:>12.1f}{tb / th:>8.1f}")


if __name__ == "__main__":
    main()
