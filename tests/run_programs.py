#!/usr/bin/env python3
"""Runs Python programs on the simulated board and compares their output with the expected output.

Each test is tests/py/<area>/<name>.py with <name>.py.exp beside it, holding the program's console
output exactly as `ondrel run` prints it. A first line `# exit: N` in the program sets the expected
exit status (default 0). Programs run in parallel, each on its own fresh board.
"""
import argparse
import concurrent.futures
import difflib
import os
import pathlib
import re
import subprocess
import sys
import tempfile


def expected_exit(source: str) -> int:
    m = re.match(r"#\s*exit:\s*(\d+)", source)
    return int(m.group(1)) if m else 0


def run_one(ondrel: str, program: pathlib.Path, timeout: float):
    exp_path = program.with_name(program.name + ".exp")
    expected = exp_path.read_bytes() if exp_path.exists() else None
    source = program.read_text(encoding="utf-8", errors="replace")
    with tempfile.TemporaryDirectory(prefix="ondrel-test-") as home:
        env = dict(os.environ, ONDREL_HOME=home)
        try:
            proc = subprocess.run([ondrel, "run", str(program)], stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=timeout, env=env)
        except subprocess.TimeoutExpired:
            return program, False, "timed out"
    if proc.returncode == 2 and b"not available on this board yet" in proc.stderr:
        return program, None, "ondrel run is not available yet"
    problems = []
    if expected is None:
        problems.append(f"missing {exp_path.name}")
    elif proc.stdout != expected:
        diff = difflib.unified_diff(expected.decode(errors="replace").splitlines(True),
                                    proc.stdout.decode(errors="replace").splitlines(True),
                                    "expected", "got")
        problems.append("output differs:\n" + "".join(diff))
    want = expected_exit(source)
    if proc.returncode != want:
        problems.append(f"exit status {proc.returncode}, expected {want}; stderr:\n{proc.stderr.decode(errors='replace')}")
    return program, not problems, "\n".join(problems)


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--ondrel", required=True)
    ap.add_argument("--timeout", type=float, default=60)
    # A board spends most of a short run asleep (the safe-mode window, the wait before boot_out.txt), so
    # several boards share a core.
    ap.add_argument("--jobs", type=int, default=4 * (os.cpu_count() or 2))
    ap.add_argument("paths", nargs="*", default=["tests/py"])
    args = ap.parse_args()
    programs = []
    for p in map(pathlib.Path, args.paths):
        programs += sorted(p.rglob("*.py")) if p.is_dir() else [p]
    if not programs:
        print("no programs to run")
        return 0
    failed = skipped = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for program, ok, detail in pool.map(lambda p: run_one(args.ondrel, p, args.timeout), programs):
            if ok is None:
                skipped += 1
            elif not ok:
                failed += 1
                print(f"FAIL {program}\n{detail}\n")
    passed = len(programs) - failed - skipped
    print(f"programs: {passed} passed, {failed} failed, {skipped} skipped (the board cannot run them yet)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
