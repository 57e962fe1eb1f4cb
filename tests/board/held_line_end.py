#!/usr/bin/env python3
"""`ondrel run` shows a program's last line before a wait without waiting for more output: a reader that
waits for a prompt line and only then answers gets it, and a line printed before a long sleep shows well
before the sleep ends. The output still equals python3's, with and without a final line end.

Usage: held_line_end.py <ondrel>
"""
import os
import select
import subprocess
import sys
import tempfile
import time

ONDREL = sys.argv[1]


def read_line_within(stream, seconds):
    """The next line of `stream`, or None when it does not come within `seconds`."""
    end = time.monotonic() + seconds
    line = b""
    while not line.endswith(b"\n"):
        left = end - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            return None
        byte = os.read(stream.fileno(), 1)
        if not byte:
            return None
        line += byte
    return line


def start(d, program, *options):
    path = os.path.join(d, "prog.py")
    with open(path, "w") as f:
        f.write(program)
    return subprocess.Popen([ONDREL, "run", path, *options], stdin=subprocess.PIPE, stdout=subprocess.PIPE)


def main():
    with tempfile.TemporaryDirectory() as d:
        # The prompt line comes before the program gets its answer: waiting for it must not deadlock.
        p = start(d, "print('name?')\nname = input()\nprint('hello', name)\n")
        line = read_line_within(p.stdout, 10)
        assert line == b"name?\n", line
        out, _ = p.communicate(b"ada\n", timeout=30)
        # The board's line editor echoes what is typed on its console, as a terminal shows it.
        assert out == b"ada\nhello ada\n" and p.returncode == 0, (out, p.returncode)

        # In real time the sleep lasts: the line before it shows long before it ends.
        p = start(d, "import time\nprint('before')\ntime.sleep(4)\nprint('after')\n", "--real-time")
        started = time.monotonic()
        line = read_line_within(p.stdout, 3)
        assert line == b"before\n", line
        assert time.monotonic() - started < 3
        out, _ = p.communicate(timeout=30)
        assert out == b"after\n", out

        # Ends with and without a line end, and with a blank last line: as python3 shows them.
        for program in ("print('a')\n", "import sys\nsys.stdout.write('no end')\n", "print('x')\nprint()\n",
                        "import sys\nsys.stdout.write('cr\\r')\n"):
            path = os.path.join(d, "same.py")
            with open(path, "w") as f:
                f.write(program)
            want = subprocess.run([sys.executable, path], capture_output=True, timeout=30).stdout
            got = subprocess.run([ONDREL, "run", path], capture_output=True, timeout=60).stdout
            assert got == want, (program, got, want)
    print("held line ends: ok")


if __name__ == "__main__":
    main()
