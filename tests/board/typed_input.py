#!/usr/bin/env python3
"""input() under `ondrel run` with standard input a pipe or a file, against python3 running the same program
on the same input: lines ended by line feeds, a last line without one, reads after the end (EOFError each
time), empty input, more input than the console holds at once. Standard output must be exactly python3's,
with one difference on purpose: the board's console echoes what is typed, so each line input() returns
appears after its prompt (python3 is run with an input() that prints the line it read, as that echo shows).
A CR LF pair is one Enter on the board, so CR LF input gives the output python3 gives for LF input.

Usage: typed_input.py <ondrel>
"""
import concurrent.futures
import os
import subprocess
import sys
import tempfile

# Runs a program under python3 with input() echoing the line it read, as the board's console does.
ECHOING_INPUT = '''\
import builtins, sys
_input = builtins.input
def _echoing_input(prompt=""):
    line = _input(prompt)
    print(line)
    return line
builtins.input = _echoing_input
path = sys.argv[1]
exec(compile(open(path).read(), path, "exec"), {"__name__": "__main__"})
'''

GREET = '''\
name = input("name? ")
place = input("place? ")
print("hello", name, "from", place)
'''

UNTIL_EOF = '''\
count = 0
while True:
    try:
        line = input()
    except EOFError:
        break
    count += 1
    print(count, len(line))
for attempt in range(3):
    try:
        input("again? ")
        print("read a line after the end")
    except EOFError:
        print("EOFError", attempt)
'''

SUM = '''\
total = 0
while True:
    try:
        total += int(input())
    except EOFError:
        break
print("total", total)
'''

UNCAUGHT = '''\
print(input("first? "))
print(input("second? "))
print("not reached")
'''

# (name, program, standard input)
CASES = [
    ("two lines", GREET, b"Ada\nLondon\n"),
    ("last line without a line feed", GREET, b"Ada\nLondon"),
    ("blank lines and reads after the end", UNTIL_EOF, b"\n\nthird\n\n"),
    ("empty input", UNTIL_EOF, b""),
    ("a last line alone", UNTIL_EOF, b"no line feed"),
    ("more than the console holds", SUM, b"".join(b"%d\n" % i for i in range(3000))),
    # The traceback goes to python3's standard error but is console output on the board: only the exit
    # status and what comes before it are compared.
    ("end of input uncaught", UNCAUGHT, b"only one\n"),
]


def run_python(home, source, data):
    prog = os.path.join(home, "prog.py")
    with open(prog, "w") as f:
        f.write(source)
    wrapper = os.path.join(home, "echoing.py")
    with open(wrapper, "w") as f:
        f.write(ECHOING_INPUT)
    proc = subprocess.run([sys.executable, wrapper, prog], input=data, capture_output=True, timeout=60)
    return proc.returncode, proc.stdout


def run_board(ondrel, home, source, data, through_file):
    prog = os.path.join(home, "code_prog.py")
    with open(prog, "w") as f:
        f.write(source)
    env = dict(os.environ, ONDREL_HOME=home)
    if through_file:
        path = os.path.join(home, "input.txt")
        with open(path, "wb") as f:
            f.write(data)
        with open(path, "rb") as stdin:
            proc = subprocess.run([ondrel, "run", prog], stdin=stdin, capture_output=True, timeout=60, env=env)
    else:
        proc = subprocess.run([ondrel, "run", prog], input=data, capture_output=True, timeout=60, env=env)
    return proc.returncode, proc.stdout, proc.stderr


def check(ondrel, name, source, data, board_data, through_file):
    with tempfile.TemporaryDirectory(prefix="ondrel-typed-") as home:
        want_rc, want_out = run_python(home, source, data)
        rc, out, err = run_board(ondrel, home, source, board_data, through_file)
    if want_rc != 0:
        out = out.split(b"Traceback (most recent call last):")[0]
    if (rc, out) != (want_rc, want_out):
        return (f"{name} ({'file' if through_file else 'pipe'}): expected exit {want_rc} and\n{want_out!r}\n"
                f"got exit {rc} and\n{out!r}\nstderr: {err.decode(errors='replace')}")
    return None


def main():
    ondrel = sys.argv[1]
    jobs = []
    for name, source, data in CASES:
        jobs.append((name, source, data, data, False))
        jobs.append((name, source, data, data, True))
    jobs.append(("CR LF line ends", GREET, b"Ada\nLondon\n", b"Ada\r\nLondon\r\n", False))
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        results = list(pool.map(lambda job: check(ondrel, *job), jobs))
    failures = [r for r in results if r is not None]
    for failure in failures:
        print("FAIL", failure)
    print(f"typed input: {len(jobs) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
