#!/usr/bin/env python3
"""A board-speed estimate from the Cortex-M33 build: instructions executed under QEMU, beside the host.

The interpreter programs of bench/interp (at their "desktop" sizes, each timed item at least half a second on
the host; those that fit the board's 350568-byte arena) run on the Cortex-M33 build under
`qemu-system-arm -M mps2-an505 -icount shift=0`, where every instruction advances the virtual clock by one
nanosecond. The port counts processor cycles of the program's compiling and running with SysTick at the
machine's 20 MHz, so instructions = cycles x 50 (to 50 instructions). The estimate of the board's time is
the instruction count at the nRF5340 application core's 128 MHz with one instruction a cycle: a lower bound,
as loads from flash, taken branches and divisions take more. Beside it, in the same run: the simulated board
(`ondrel run --stats`, 16 MiB arena, time of the code run) and host CPython (compile and exec), each repeated
until the timed runs add up to at least half a second, as their mean.

Usage: bench/m33_speed.py --ondrel BUILD/sim/host/ondrel [--build DIR] [program...]
"""
import argparse
import concurrent.futures
import os
import pathlib
import re
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE / "interp"))
sys.path.insert(0, str(ROOT / "tests" / "m33"))
from run import DESKTOP_ARENA, SIZES, sized  # noqa: E402
from run_on_qemu import qemu_command  # noqa: E402

CPU_HZ = 20_000_000  # SysTick's clock on mps2-an505
NS_PER_CYCLE = 1_000_000_000 // CPU_HZ
BOARD_HZ = 128_000_000
# The programs whose desktop sizes fit the board's arena (data.py's do not).
PROGRAMS = ["fib", "loops", "methods", "closures", "exceptions", "generators"]
MIN_TIMED = 0.5
# CPython compiles and runs the program until the runs add up to MIN_TIMED; the output is the first run's.
CPYTHON_REPEATER = ("import contextlib, io, sys, time\n"
                    "src = open(sys.argv[1]).read()\n"
                    "total, runs = 0.0, 0\n"
                    "while total < float(sys.argv[2]):\n"
                    "    sink = io.StringIO() if runs else sys.stdout\n"
                    "    with contextlib.redirect_stdout(sink):\n"
                    "        t = time.perf_counter()\n"
                    "        exec(compile(src, sys.argv[1], 'exec'), {'__name__': '__main__'})\n"
                    "        total += time.perf_counter() - t\n"
                    "    runs += 1\n"
                    "print('cpython: run %.6f s' % (total / runs), file=sys.stderr)\n")


def mean_time(cmd, env):
    """Runs `cmd` until the run times it reports ("run X s") add up to MIN_TIMED; answers their mean and the
    first run's process."""
    total, runs, first = 0.0, 0, None
    while total < MIN_TIMED:
        p = subprocess.run(cmd, capture_output=True, env=env)
        m = re.search(rb"run ([0-9.]+) s", p.stderr)
        if m is None:
            return float("nan"), p
        total += float(m.group(1))
        runs += 1
        first = first or p
    return total / runs, first


def count_instructions(elf: str, program: pathlib.Path):
    cmd = qemu_command("qemu-system-arm", elf, program, ["--cycles"])
    cmd[1:1] = ["-icount", "shift=0"]
    p = subprocess.run(cmd, capture_output=True, stdin=subprocess.DEVNULL)
    m = re.search(rb"cycles: (\d+)", p.stderr)
    return (int(m.group(1)) * NS_PER_CYCLE if m else None), p


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--ondrel", required=True, help="the simulated board's ondrel command")
    ap.add_argument("--build", default=str(ROOT / "build-m33"))
    ap.add_argument("--python", default="python3")
    ap.add_argument("programs", nargs="*", default=PROGRAMS)
    args = ap.parse_args()
    elf = subprocess.run([str(ROOT / "tools" / "m33"), "--build", args.build, "build"], check=True,
                         capture_output=True, text=True).stdout.strip()
    with tempfile.TemporaryDirectory(prefix="ondrel-m33-bench-") as tmp:
        env = dict(os.environ, ONDREL_HOME=tmp)
        paths = {}
        for name in args.programs:
            paths[name] = pathlib.Path(tmp, f"{name}.py")
            paths[name].write_text(sized((HERE / "interp" / f"{name}.py").read_text(), SIZES[name][0]))
        # Instruction counts do not depend on the host's load: they run side by side first.
        with concurrent.futures.ThreadPoolExecutor() as pool:
            counts = dict(zip(args.programs, pool.map(lambda n: count_instructions(elf, paths[n]), args.programs)))
        print(f"{'program':<11} {'N':>7} {'M33 instr':>13} {'board est s':>11} {'ondrel s':>9} {'cpython s':>9} "
              f"{'est/cpython':>11} {'est/ondrel':>10}  output")
        for name in args.programs:
            insns, pm = counts[name]
            tb, pb = mean_time([args.ondrel, "run", str(paths[name]), "--arena", str(DESKTOP_ARENA), "--stats"], env)
            tc, pc = mean_time([args.python, "-c", CPYTHON_REPEATER, str(paths[name]), str(MIN_TIMED)], env)
            n = SIZES[name][0]
            m33_out = pm.stdout.replace(b"\r\n", b"\n")
            same = "same" if m33_out == pc.stdout == pb.stdout and pm.returncode == 0 else \
                f"DIFFERS (M33 exit {pm.returncode}): {m33_out[-80:]!r} {pm.stderr[-120:]!r}"
            if insns is None:
                print(f"{name:<11} {n:>7} {'-':>13} {'-':>11} {tb:>9.3f} {tc:>9.3f} {'-':>11} {'-':>10}  {same}")
                continue
            est = insns / BOARD_HZ
            print(f"{name:<11} {n:>7} {insns:>13} {est:>11.3f} {tb:>9.3f} {tc:>9.3f} {est / tc:>11.2f} "
                  f"{est / tb:>10.2f}  {same}")
            sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
