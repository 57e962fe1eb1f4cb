#!/usr/bin/env python3
"""Classic benchmark suite: every program of this folder on the simulated board and on the host's CPython.

Each program is sized by the number N on its first line (`N = 10  # board size: 7`): the desktop size runs at
least half a second on CPython, the board size fits the board's own arena.

Desktop sizes: `ondrel run --arena 268435456` with a 256 KiB Python stack (a settings.toml put on the drive
with --add) beside `python3` on the same file, run by run in turn. A time is the median CPU time (user +
system) of --repeat runs of the whole process, less the median time of an empty program on the same side (the
board's and the interpreter's start-up). Both sides must print the same line. The ratio is CPython's time over
the board's (above 1: the board is faster); then the geometric mean of the ratios.

Board sizes: each program with N set to its board size, on the board's own arena and settings, with the peak
RAM `ondrel run --stats` reports beside CPython's tracemalloc peak from program start (at the board size and
at the desktop size). A program that fails or prints another result than CPython makes the exit status 1.

Last, the firmware's code and read-only data: `size` of the firmware libraries of the build and of the ondrel
binary.

usage: bench/classic/run.py --ondrel build-rel/sim/host/ondrel [--repeat N] [--only NAME,...]
                            [--no-desktop] [--no-board]
"""
import argparse
import math
import os
import pathlib
import re
import resource
import statistics
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
DESKTOP_ARENA = 268435456
PYTHON_STACK = 262144
SIZE_LINE = re.compile(r"^N = (\d+)  # board size: (\d+)$")
PEAK = re.compile(r"peak RAM of the run (\d+) bytes")
# Runs a program under tracemalloc, started before the program's file is read, and reports the peak.
TRACED = ("import runpy, sys, tracemalloc\n"
          "tracemalloc.start()\n"
          "runpy.run_path(sys.argv[1], run_name='__main__')\n"
          "print('tracemalloc peak', tracemalloc.get_traced_memory()[1], file=sys.stderr)\n")
# The firmware's own layers; the simulated board's host side and the RTOS stand-in are not firmware.
FIRMWARE_LIBRARIES = ["ondrel_core", "ondrel_fs", "ondrel_runtime", "ondrel_port", "ondrel_fatfs", "ondrel_tlsf"]


def programs(only):
    found = []
    for path in sorted(HERE.glob("*.py")):
        if path.name == "run.py":
            continue
        m = SIZE_LINE.match(path.read_text().split("\n", 1)[0])
        if not m:
            sys.exit(f"{path.name}: the first line must be 'N = <desktop size>  # board size: <size>'")
        if only and path.stem not in only:
            continue
        found.append((path, int(m.group(1)), int(m.group(2))))
    return found


def child_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


class Failed(Exception):
    pass


def run(cmd, env):
    """CPU time of the process, its standard output and its standard error; Failed when it fails."""
    t0 = child_cpu()
    proc = subprocess.run(cmd, capture_output=True, env=env, stdin=subprocess.DEVNULL)
    dt = child_cpu() - t0
    out, err = proc.stdout.decode(errors="replace"), proc.stderr.decode(errors="replace")
    if proc.returncode != 0:
        lines = (out + err).strip().splitlines()
        raise Failed(f"exit {proc.returncode}: {lines[-1] if lines else ''}")
    return dt, out.replace("\r\n", "\n").strip(), err


def medians(cmds, env, repeat):
    """Median CPU time of each command over `repeat` rounds (the commands run in turn), and each output."""
    times = [[] for _ in cmds]
    outs = [None] * len(cmds)
    for _ in range(repeat):
        for i, cmd in enumerate(cmds):
            dt, outs[i], _ = run(cmd, env)
            times[i].append(dt)
    return [statistics.median(t) for t in times], outs


def sized(path, n, into):
    """A copy of the program with N set to `n`."""
    lines = path.read_text().split("\n")
    lines[0] = f"N = {n}"
    copy = into / path.name
    copy.write_text("\n".join(lines))
    return copy


def tracemalloc_peak(prog, env):
    _, _, err = run([sys.executable, "-c", TRACED, str(prog)], env)
    return int(err.rsplit("tracemalloc peak", 1)[1])


def board_peak(err):
    m = PEAK.search(err)
    if not m:
        raise Failed("no peak RAM in the --stats report")
    return int(m.group(1))


def desktop(progs, ondrel, env, home, repeat):
    settings = home / "settings.toml"
    settings.write_text(f"ONDREL_PYSTACK_SIZE = {PYTHON_STACK}\n")
    empty = home / "empty.py"
    empty.write_text("pass\n")

    def board(prog):
        return [ondrel, "run", "--arena", str(DESKTOP_ARENA), "--add", f"{settings}:/settings.toml", str(prog)]

    (board_base, host_base), _ = medians([board(empty), [sys.executable, str(empty)]], env, repeat)
    print(f"desktop sizes: CPU time, median of {repeat}, start-up subtracted (board {board_base * 1000:.0f} ms, "
          f"CPython {host_base * 1000:.0f} ms); board: --arena {DESKTOP_ARENA}, Python stack {PYTHON_STACK} bytes")
    print(f"{'program':<15}{'N':>9}{'ondrel ms':>12}{'CPython ms':>12}{'speed':>9}")
    ratios, failed = [], []
    for path, n, _ in progs:
        name = path.stem
        try:
            (tb, th), (ob, oh) = medians([board(path), [sys.executable, str(path)]], env, repeat)
            if ob != oh:
                raise Failed(f"results differ: board {ob!r}, CPython {oh!r}")
        except Failed as e:
            failed.append(name)
            print(f"{name:<15}{n:>9}  failed: {e}")
            continue
        tb, th = max(tb - board_base, 1e-6), max(th - host_base, 1e-6)
        ratios.append(th / tb)
        print(f"{name:<15}{n:>9}{tb * 1000:>12.0f}{th * 1000:>12.0f}{th / tb:>8.2f}x")
    if ratios:
        mean = math.exp(sum(math.log(r) for r in ratios) / len(ratios))
        print(f"geometric mean of {len(ratios)} programs: {mean:.2f}x CPython's speed"
              + (f"; failed: {', '.join(failed)}" if failed else ""))
    return failed


def board_sizes(progs, ondrel, env, home):
    sized_dir = home / "board"
    sized_dir.mkdir(exist_ok=True)
    print("\nboard sizes: peak RAM on the board's own arena (ondrel run --stats) beside CPython's tracemalloc peak")
    print(f"{'program':<15}{'N':>7}{'board peak':>12}{'CPython':>12}{'CPython at desktop N':>22}{'board/desktop':>15}")
    failed = []
    for path, n_desktop, n in progs:
        name = path.stem
        prog = sized(path, n, sized_dir)
        try:
            _, ob, err = run([ondrel, "run", "--stats", str(prog)], env)
            _, oh, _ = run([sys.executable, str(prog)], env)
            if ob != oh:
                raise Failed(f"results differ: board {ob!r}, CPython {oh!r}")
            peak = board_peak(err)
            host_peak = tracemalloc_peak(prog, env)
            desktop_peak = tracemalloc_peak(path, env)
        except Failed as e:
            failed.append(name)
            print(f"{name:<15}{n:>7}  failed: {e}")
            continue
        print(f"{name:<15}{n:>7}{peak:>12}{host_peak:>12}{desktop_peak:>22}{peak / desktop_peak:>15.3f}")
    return failed


def footprint(ondrel):
    """`size` of the firmware libraries and of the binary: code and read-only data (text), data, bss."""
    build = pathlib.Path(ondrel).resolve().parents[2]
    print(f"\nfootprint of the 32-bit build in {build} (size: text = code and read-only data)")
    print(f"{'':<22}{'text':>10}{'data':>10}{'bss':>10}")
    totals = [0, 0, 0]
    for lib in FIRMWARE_LIBRARIES:
        archives = sorted(build.rglob(f"lib{lib}.a"))
        if not archives:
            continue
        out = subprocess.run(["size", "-t", str(archives[0])], capture_output=True, text=True, check=True).stdout
        text, data, bss = (int(x) for x in out.strip().splitlines()[-1].split()[:3])
        totals = [totals[0] + text, totals[1] + data, totals[2] + bss]
        print(f"{lib:<22}{text:>10}{data:>10}{bss:>10}")
    print(f"{'firmware libraries':<22}{totals[0]:>10}{totals[1]:>10}{totals[2]:>10}")
    out = subprocess.run(["size", ondrel], capture_output=True, text=True, check=True).stdout
    text, data, bss = (int(x) for x in out.strip().splitlines()[-1].split()[:3])
    print(f"{'ondrel binary':<22}{text:>10}{data:>10}{bss:>10}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ondrel", required=True)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--only", default="", help="comma-separated program names")
    ap.add_argument("--no-desktop", action="store_true")
    ap.add_argument("--no-board", action="store_true")
    args = ap.parse_args()
    progs = programs(set(filter(None, args.only.split(","))))
    with tempfile.TemporaryDirectory(prefix="ondrel-classic-") as tmp:
        home = pathlib.Path(tmp)
        env = dict(os.environ, ONDREL_HOME=str(home / "home"))
        failed = []
        if not args.no_desktop:
            failed += desktop(progs, args.ondrel, env, home, args.repeat)
        if not args.no_board:
            failed += board_sizes(progs, args.ondrel, env, home)
    footprint(args.ondrel)
    # A program that fails or gives another result than CPython fails the run.
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
