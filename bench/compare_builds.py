#!/usr/bin/env python3
"""Compares two builds of the board on the benchmark programs, in one run.

Every program of bench/interp, bench/strings and bench/containers runs on `ondrel run --stats` of build A
and of build B in turn (A, B, A, B, ...), and the report gives each build's median code-run time and the
ratio B / A. A program whose first line is `N = <size>` is first sized on build A so that one run takes at
least half a second (its size doubled until it does); one without such a line runs as it is, and the report
marks it when it is shorter. All runs use the same arena (default 256 MiB: a model of the board with more
RAM, for timing only), so the figures compare the builds, not the board with anything else.

Usage: compare_builds.py A/ondrel B/ondrel [--runs N] [--arena BYTES] [programs...]
   e.g. compare_builds.py /path/to/old/build/sim/host/ondrel build/sim/host/ondrel --runs 7
"""
import argparse
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
FOLDERS = ["interp", "strings", "containers"]
MIN_SECONDS = 0.5


TOO_LONG = 10.0  # seconds after which a sizing run is stopped: the size was too large


def try_run_time(ondrel: str, program: pathlib.Path, arena: int, timeout=None):
    """The code run's time; None when the program fails, inf when it runs past `timeout`."""
    try:
        r = subprocess.run([ondrel, "run", str(program), "--arena", str(arena), "--stats"], capture_output=True,
                           stdin=subprocess.DEVNULL, timeout=timeout)
    except subprocess.TimeoutExpired:
        return float("inf")
    m = re.search(rb"run ([0-9.]+) s", r.stderr)
    return float(m.group(1)) if r.returncode == 0 and m is not None else None


def run_time(ondrel: str, program: pathlib.Path, arena: int) -> float:
    t = try_run_time(ondrel, program, arena)
    if t is None:
        raise SystemExit(f"compare_builds: {program.name} fails on {ondrel}")
    return t


def sized(source: str, n: int) -> str:
    return re.sub(r"^N = \d+", f"N = {n}", source, count=1, flags=re.M)


def calibrate(ondrel: str, program: pathlib.Path, out: pathlib.Path, arena: int) -> tuple:
    """The program sized to run at least MIN_SECONDS on `ondrel`, or the largest size that runs there when a
    larger one fails (one that needs more than the board's heap can give): (path, size or None, seconds). The
    size is doubled; where the work grows faster than the size (fib) and a doubling overshoots, the size is
    bisected between the last two."""
    source = program.read_text()
    m = re.search(r"^N = (\d+)", source, re.M)
    if m is None:
        return program, None, run_time(ondrel, program, arena)
    n = int(m.group(1))
    target = out / program.name
    good = None
    for _ in range(16):
        target.write_text(sized(source, n))
        t = try_run_time(ondrel, target, arena, TOO_LONG)
        if t is None:
            break
        if t == float("inf"):
            lo = good[0] if good else 0
            hi = n
            long_enough = None
            while hi - lo > 1:
                mid = (lo + hi) // 2
                target.write_text(sized(source, mid))
                tm = try_run_time(ondrel, target, arena, TOO_LONG)
                if tm is None or tm > 4 * MIN_SECONDS:
                    hi = mid
                    if tm is not None and tm != float("inf"):
                        long_enough = (mid, tm)
                elif tm >= MIN_SECONDS:
                    return target, mid, tm
                else:
                    good = (mid, tm)
                    lo = mid
            if long_enough is not None:
                good = long_enough
            break
        good = (n, t)
        if t >= MIN_SECONDS:
            return target, n, t
        n *= 2
    if good is None:
        raise SystemExit(f"compare_builds: {program.name} fails on {ondrel}")
    target.write_text(sized(source, good[0]))
    return target, good[0], good[1]


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("a")
    ap.add_argument("b")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--arena", type=int, default=256 * 1024 * 1024)
    ap.add_argument("programs", nargs="*")
    args = ap.parse_intermixed_args()
    programs = [p for f in FOLDERS for p in sorted((HERE / f).glob("*.py")) if p.name != "run.py"]
    if args.programs:
        programs = [p for p in programs if p.stem in args.programs]
    out = pathlib.Path(tempfile.mkdtemp(prefix="compare_builds."))
    print(f"{'program':<14} {'folder':<11} {'N':>9} {'A s':>8} {'B s':>8} {'B/A':>6}")
    ratios = []
    for program in programs:
        path, n, _ = calibrate(args.a, program, out, args.arena)
        ta, tb = [], []
        for _ in range(args.runs):
            ta.append(run_time(args.a, path, args.arena))
            tb.append(run_time(args.b, path, args.arena))
        ma, mb = statistics.median(ta), statistics.median(tb)
        ratios.append(mb / ma)
        short = "  (shorter than 0.5 s)" if ma < MIN_SECONDS else ""
        print(f"{program.stem:<14} {program.parent.name:<11} {n if n else '-':>9} {ma:8.3f} {mb:8.3f} "
              f"{mb / ma:6.3f}{short}", flush=True)
    print(f"geometric mean B/A {statistics.geometric_mean(ratios):.3f} over {len(ratios)} programs, "
          f"median of {args.runs} runs each, arena {args.arena} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
