#!/usr/bin/env python3
"""input() and sys.stdin on the simulated board, fed through the console: prompts, the line editor's echo,
carriage returns read as line feeds, CTRL-D on an empty line (EOFError) and CTRL-C (KeyboardInterrupt).

Usage: stdin_input.py <ondrel>
"""
import os
import re
import subprocess
import sys
import tempfile

PROGRAM = '''\
import sys
print("got", repr(input("name? ")))
print("got", repr(input()))
print(repr(sys.stdin.read(3)))
print(repr(sys.stdin.readline()))
try:
    input("eof? ")
except EOFError:
    print("EOFError")
try:
    input("intr? ")
except KeyboardInterrupt:
    print("KeyboardInterrupt")
'''
TYPED = b"hello\rworld\ra\rbline\r\x04\x03"
EXPECTED = ("name? hello\ngot 'hello'\nworld\ngot 'world'\n'a\\nb'\n'line\\n'\neof? EOFError\n"
            "intr? KeyboardInterrupt\n")


def main() -> int:
    with tempfile.TemporaryDirectory(prefix="ondrel-stdin-") as home:
        prog = os.path.join(home, "prog.py")
        with open(prog, "w") as f:
            f.write(PROGRAM)
        proc = subprocess.run([sys.argv[1], "run", prog], input=TYPED, capture_output=True, timeout=60,
                              env=dict(os.environ, ONDREL_HOME=home))
    out = proc.stdout.decode(errors="replace").replace("\r\n", "\n")
    out = re.sub(r"\x1b\][^\x1b]*\x1b\\", "", out)  # status-line titles
    if proc.returncode != 0 or out != EXPECTED:
        print(f"exit {proc.returncode}; expected:\n{EXPECTED!r}\ngot:\n{out!r}\n{proc.stderr.decode(errors='replace')}")
        return 1
    print("input and sys.stdin: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
