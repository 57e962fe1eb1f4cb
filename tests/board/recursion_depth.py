#!/usr/bin/env python3
"""Python recursion of 120 levels fits the board's default 32 KiB main stack, with a Python stack large
enough set in settings.toml: plain functions, methods, keyword arguments and an exception raised at the
bottom. The program's output is compared with host CPython's.

Usage: recursion_depth.py <ondrel>
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from side_by_side import run_tests  # noqa: E402

ONDREL = sys.argv[1]
LEVELS = 120

PROGRAM = f"""\
LEVELS = {LEVELS}

def down(n):
    return 0 if n == 0 else 1 + down(n - 1)

class Node:
    def depth(self, n):
        return 0 if n == 0 else 1 + self.depth(n - 1)

def keyed(n, *, step=1):
    return n if n <= 0 else keyed(n - step, step=step)

def bottom(n):
    if n == 0:
        raise ValueError("bottom reached")
    return bottom(n - 1)

print(down(LEVELS), Node().depth(LEVELS), keyed(LEVELS, step=1))
try:
    bottom(LEVELS)
except ValueError as e:
    print("ValueError:", e)
print(down(LEVELS // 2) + down(LEVELS // 2))
"""


def test_recursion_in_the_default_main_stack(home):
    program = os.path.join(home, "deep.py")
    with open(program, "w") as f:
        f.write(PROGRAM)
    settings = os.path.join(home, "settings.toml")
    with open(settings, "w") as f:
        f.write("ONDREL_PYSTACK_SIZE = 262144\n")
    expected = subprocess.run([sys.executable, program], capture_output=True, check=True, timeout=60).stdout
    proc = subprocess.run([ONDREL, "run", program, "--add", settings], capture_output=True, timeout=60,
                          env=dict(os.environ, ONDREL_HOME=home))
    assert proc.returncode == 0 and proc.stdout.replace(b"\r\n", b"\n") == expected, proc


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "recursion depth"))
