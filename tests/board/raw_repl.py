#!/usr/bin/env python3
"""The raw REPL as a host tool drives it, on one booted board: CTRL-A from the friendly prompt, a script
ended by CTRL-D, "OK", the output, 0x04, the error text, 0x04 and the ">" for the next script; an exception's
traceback in the error part; raw paste with the board's window and its 0x01 flow control; CTRL-B back to
the friendly REPL and an empty script's soft reboot.

Usage: raw_repl.py <ondrel>
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pexpect.fdpexpect  # noqa: E402
from main_cycle import PROMPT, TIMEOUT, Board  # noqa: E402

RAW_BANNER = "raw REPL; CTRL-B to exit\r\n>"


def run_raw(b, source):
    """Runs one script in the raw REPL; answers (output, error text)."""
    b.send(source.encode() + b"\x04")
    b.expect("OK")
    out = b.expect("\x04")
    err = b.expect("\x04")
    b.expect(">")
    return out, err


def run_raw_paste(b, source):
    """Runs one script through raw paste, sending no more than the board's window allows; answers (output,
    error text, window size, the number of window grants after the first)."""
    b.send(b"\x05A\x01")
    b.expect("R\x01")
    size = b.console.read(2)
    window = ord(size[0]) | ord(size[1]) << 8
    b.expect("\x01")  # the first window
    data = source.encode()
    grants = 0
    credit = window
    while data:
        if credit == 0:
            b.expect("\x01")
            grants += 1
            credit = window
        chunk, data = data[:credit], data[credit:]
        b.send(chunk)
        credit -= len(chunk)
    b.send(b"\x04")
    # Grants still owed for the last bytes come before the board's end-of-input 0x04.
    rest = b.expect("\x04")
    assert set(rest) <= {"\x01"}, repr(rest)
    grants += len(rest)
    out = b.expect("\x04")
    err = b.expect("\x04")
    b.expect(">")
    return out, err, window, grants


def main():
    failures = []

    def check(name, got, want):
        if got != want:
            failures.append(f"{name}: got {got!r}, want {want!r}")

    with tempfile.TemporaryDirectory(prefix="ondrel-raw-") as home:
        b = Board(home, {"code.py": "pass\n"})
        # Byte for character: the window size is two raw bytes.
        b.console = pexpect.fdpexpect.fdspawn(b.fd, timeout=TIMEOUT, encoding="latin-1")
        try:
            b.expect(PROMPT)
            b.send(b"\r")
            b.expect(">>> ")
            b.send(b"\x01")
            b.expect(RAW_BANNER)

            check("print", run_raw(b, "print('hello', 6 * 7)"), ("hello 42\r\n", ""))
            check("no output", run_raw(b, "x = 5"), ("", ""))
            # Names stay defined between scripts of one session, and nothing is echoed.
            check("state kept", run_raw(b, "for i in range(3):\n    print(i * x)\n"), ("0\r\n5\r\n10\r\n", ""))
            out, err = run_raw(b, "print('before')\ndef f():\n    return 1 / 0\nf()\n")
            check("exception output", out, "before\r\n")
            check("exception text", err, 'Traceback (most recent call last):\r\n'
                  '  File "<stdin>", line 4, in <module>\r\n  File "<stdin>", line 3, in f\r\n'
                  'ZeroDivisionError: division by zero\r\n')
            out, err = run_raw(b, "print('unfinished'\n")
            check("syntax error output", out, "")
            if "SyntaxError" not in err:
                failures.append(f"syntax error text: {err!r}")
            # CTRL-C empties what has been sent so far.
            b.send(b"print('discarded')\x03")
            check("ctrl-c discards", run_raw(b, "print('kept')"), ("kept\r\n", ""))

            # Raw paste: a script longer than several windows.
            lines = ["total = 0"] + [f"total += {i}  # line {i:03d} of a long pasted script" for i in range(20)]
            source = "\n".join(lines) + "\nprint('pasted', total)\n"
            out, err, window, grants = run_raw_paste(b, source)
            check("paste output", (out, err), ("pasted 190\r\n", ""))
            check("paste window", window, 128)
            check("paste grants", grants, len(source.encode()) // window)
            out, err, _, _ = run_raw_paste(b, "print('short')\nraise ValueError('pasted')\n")
            check("paste exception", (out, err), ("short\r\n", 'Traceback (most recent call last):\r\n'
                  '  File "<stdin>", line 2, in <module>\r\nValueError: pasted\r\n'))
            # After raw paste the ordinary raw REPL goes on.
            check("raw after paste", run_raw(b, "print(total)"), ("190\r\n", ""))

            # CTRL-B goes back to the friendly REPL, CTRL-A again into the raw one, and an empty script
            # there soft-reboots into a fresh raw REPL without running code.py.
            b.send(b"\x02")
            b.expect("\r\n")
            b.expect(">>> ")
            b.send(b"\x01")
            b.expect(RAW_BANNER)
            b.send(b"\x04")
            b.expect("OK\r\n")
            b.expect("soft reboot\r\n")
            b.expect(RAW_BANNER)
            check("fresh after reboot", run_raw(b, "print('x' in globals())"), ("False\r\n", ""))
            b.send(b"\x02")
            b.expect(">>> ")
        finally:
            b.power_off()
    for f in failures:
        print("FAIL", f)
    print(f"raw REPL: {'ok' if not failures else 'failed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
