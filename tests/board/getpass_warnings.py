#!/usr/bin/env python3
"""getpass and warnings on the simulated board through `ondrel run`, their input fed through the console as
a pipe: getpass shows its prompt (on the console, or on the stream given) and echoes nothing it reads;
backspace and DEL remove the last byte, other control bytes are ignored (a pipe's line feed is typed as
Enter), CTRL-D is EOFError only on an empty line, CTRL-C is KeyboardInterrupt, the line is checked as UTF-8. The warnings
action chosen in boot.py does not reach code.py: each run starts with the default.

Usage: getpass_warnings.py <ondrel>
"""
import os
import re
import subprocess
import sys
import tempfile

PROGRAM = '''\
import getpass, io, warnings
warnings.warn("new run")
print(repr(getpass.getpass()))
print(repr(getpass.getpass("pin? ")))
print(repr(getpass.getpass(prompt="")))
print(repr(getpass.getpass()))
s = io.StringIO()
print(repr(getpass.getpass("to stream: ", s)), repr(s.getvalue()))
for bad in (5, io.BytesIO):
    try:
        getpass.getpass("x", stream=bad)
    except OSError as e:
        print("OSError", e)
try:
    getpass.getpass("bad utf-8? ")
except UnicodeError:
    print("UnicodeError")
try:
    getpass.getpass("eof? ")
except EOFError:
    print("EOFError")
try:
    getpass.getpass("intr? ")
except KeyboardInterrupt:
    print("KeyboardInterrupt")
'''
BOOT = 'import warnings\nwarnings.simplefilter("error")\n'
# One line per getpass call above (the stream ones take no console input: "x" fails before reading).
TYPED = (b"ab\x08c\r"                # backspace
         b"12\x7f34\n"               # DEL; a pipe's line feed is the Enter key
         b"x\x04y\x01\x1b\t\r"       # CTRL-D after text and other control bytes are ignored
         b"\x08\x08\xc3\xa9\r"       # backspace on an empty line; UTF-8
         b"hidden\r"
         b"\xff\r"
         b"\x04"
         b"secret\x03")
EXPECTED = ("Warning: new run\n"
            "Password: \n'ac'\n"
            "pin? \n'134'\n"
            "\n'xy'\n"
            "Password: \n'\u00e9'\n"
            "\n'hidden' 'to stream: '\n"
            "OSError stream operation not supported\n"
            "OSError stream operation not supported\n"
            "bad utf-8? \nUnicodeError\n"
            "eof? EOFError\n"
            "intr? KeyboardInterrupt\n")


def main() -> int:
    with tempfile.TemporaryDirectory(prefix="ondrel-getpass-") as home:
        prog = os.path.join(home, "prog.py")
        with open(prog, "w") as f:
            f.write(PROGRAM)
        boot = os.path.join(home, "boot.py")
        with open(boot, "w") as f:
            f.write(BOOT)
        proc = subprocess.run([sys.argv[1], "run", prog, "--add", boot], input=TYPED, capture_output=True,
                              timeout=60, env=dict(os.environ, ONDREL_HOME=home))
    out = proc.stdout.decode(errors="replace").replace("\r\n", "\n")
    out = re.sub(r"\x1b\][^\x1b]*\x1b\\", "", out)  # status-line titles
    if proc.returncode != 0 or out != EXPECTED:
        print(f"exit {proc.returncode}; expected:\n{EXPECTED!r}\ngot:\n{out!r}\n{proc.stderr.decode(errors='replace')}")
        return 1
    print("getpass and warnings: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
