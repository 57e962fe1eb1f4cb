#!/usr/bin/env python3
"""CTRL-C on the console interrupts running code at the next check point.

Runs programs that never end on their own through `ondrel run`, sends byte 3 on standard input once the
program has shown that it runs, and checks the KeyboardInterrupt traceback and exit status 130.
"""
import os
import subprocess
import sys
import tempfile
import time

PROGRAMS = {
    # A tight loop: its backward jump is the check point.
    "loop": "print('running', flush=True)\nwhile True:\n    pass\n",
    # A loop of method calls inside a try/finally: the finally code runs on the way out.
    "finally": ("class A:\n    def m(self):\n        return 1\na = A()\nprint('running')\ntry:\n"
                "    while True:\n        a.m()\nfinally:\n    print('finally ran')\n"),
    # The interrupt can be caught like any exception.
    "caught": ("print('running')\ntry:\n    while True:\n        pass\nexcept KeyboardInterrupt:\n"
               "    print('caught')\nprint('after')\n"),
}


def run(ondrel, name, source):
    with tempfile.TemporaryDirectory(prefix="ondrel-ctrl-c-") as home:
        path = os.path.join(home, name + ".py")
        with open(path, "w") as f:
            f.write(source)
        proc = subprocess.Popen([ondrel, "run", path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=dict(os.environ, ONDREL_HOME=home))
        out = b""
        deadline = time.monotonic() + 20
        os.set_blocking(proc.stdout.fileno(), False)
        while b"running" not in out and time.monotonic() < deadline:
            chunk = proc.stdout.read()
            if chunk:
                out += chunk
            time.sleep(0.05)
        time.sleep(0.2)
        proc.stdin.write(b"\x03")
        proc.stdin.flush()
        try:
            rest, err = proc.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
            return None, out, b"timed out"
        return proc.returncode, out + (rest or b""), err


def main():
    ondrel = sys.argv[1]
    failures = 0
    expectations = {
        "loop": (130, [b"Traceback (most recent call last):\n", b"KeyboardInterrupt: \n"]),
        "finally": (130, [b"finally ran\n", b"KeyboardInterrupt: \n"]),
        "caught": (0, [b"caught\nafter\n"]),
    }
    for name, source in PROGRAMS.items():
        rc, out, err = run(ondrel, name, source)
        want_rc, want_parts = expectations[name]
        ok = rc == want_rc and all(p in out for p in want_parts)
        if not ok:
            failures += 1
            print(f"FAIL {name}: exit {rc} (want {want_rc})\n{out.decode(errors='replace')}\n{err.decode(errors='replace')}")
    print(f"ctrl-c: {len(PROGRAMS) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
