#!/usr/bin/env python3
"""End-to-end time of `ondrel run` beside `python3` in the same run.

Items: a one-line program (`print("hi")`), and a program that sleeps 5 s, on the board's virtual clock (the
default of `ondrel run`) and with `--real-time`. Each item is started again and again until its runs add up
to at least half a second (and at least --runs times); the report gives the median time of one run from
starting the process to its exit, with standard input from /dev/null, on the board's own 350568-byte arena.
The goal for the one-line program is a median under 100 ms with a Release build.

Usage: run.py --ondrel <build>/sim/host/ondrel [--runs N]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

PROGRAMS = {
    "one line": 'print("hi")\n',
    "sleep 5 s": "import time\ntime.sleep(5)\nprint('done')\n",
}


def timed_runs(cmd, env, runs):
    times = []
    while len(times) < runs or sum(times) < 0.5:
        start = time.perf_counter()
        proc = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=env)
        times.append(time.perf_counter() - start)
        if proc.returncode != 0:
            sys.exit(f"{' '.join(cmd)} failed: {proc.stderr.decode(errors='replace')}")
    return statistics.median(times), len(times)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ondrel", required=True)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    print(f"{'program':<10} {'how':<22} {'median s':>9} {'runs':>5}")
    with tempfile.TemporaryDirectory(prefix="ondrel-bench-run-") as home:
        env = dict(os.environ, ONDREL_HOME=home)
        for name, source in PROGRAMS.items():
            path = os.path.join(home, name.replace(" ", "_") + ".py")
            with open(path, "w") as f:
                f.write(source)
            ways = [("python3", [sys.executable, path]), ("ondrel run", [args.ondrel, "run", path])]
            if "sleep" in name:
                ways.append(("ondrel run --real-time", [args.ondrel, "run", path, "--real-time"]))
            for how, cmd in ways:
                # A real 5 s sleep needs only the given number of runs to pass half a second.
                median, n = timed_runs(cmd, env, args.runs)
                print(f"{name:<10} {how:<22} {median:>9.4f} {n:>5}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
