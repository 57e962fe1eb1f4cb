#!/usr/bin/env python3
"""Console input that must not be lost, on a board booted with its console on a pty: a script of several
KiB sent to the raw REPL in one write (far more than the console's 128-byte receive queue, and more than
the USB channel's own buffer) runs whole; a long line pasted at the friendly prompt arrives whole; a CTRL-C
sent with the Enter that starts a statement interrupts that statement, while a CTRL-C typed on a line
being edited still only discards the line.

Usage: console_input.py <ondrel>
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_cycle import PROMPT, Board  # noqa: E402
from side_by_side import run_tests  # noqa: E402

RAW_BANNER = "raw REPL; CTRL-B to exit\r\n>"


def write_all(b, data):
    """One write from the host's point of view: the pty takes it as fast as the board lets it."""
    while data:
        n = os.write(b.fd, data)
        data = data[n:]


def enter_repl(b):
    b.expect(PROMPT)
    b.send(b"x")
    b.expect(">>> ")


def test_raw_repl_takes_a_long_script_in_one_write(home):
    b = Board(home, {"code.py": "pass\n"})
    try:
        enter_repl(b)
        b.send(b"\x03\x01")
        b.expect(RAW_BANNER)
        lines = ["total = 0", "names = []"]
        lines += [f"total += {i}; names.append('n{i:03d}')  # {'padding ' * 6}" for i in range(150)]
        lines.append("print(total, len(names), names[0], names[-1], sum(len(n) for n in names))")
        script = ("\n".join(lines) + "\n").encode()
        assert len(script) > 8192, len(script)
        write_all(b, script + b"\x04")
        b.expect("OK")
        out = b.expect("\x04")
        err = b.expect("\x04")
        b.expect(">")
        assert (out, err) == ("11175 150 n000 n149 600\r\n", ""), (out, err)
        # The next script of the session sees the long one's names.
        b.send(b"print(names[75])\x04")
        b.expect("OK")
        out = b.expect("\x04")
        assert out == "n075\r\n", out
        b.expect("\x04>")
    finally:
        b.power_off()


def test_long_line_pasted_at_the_prompt(home):
    b = Board(home, {"code.py": "pass\n"})
    try:
        enter_repl(b)
        text = "".join(chr(ord("a") + i % 26) for i in range(1500))
        write_all(b, f"s = '{text}'\r".encode())
        b.expect(text + "'\r\n")  # the echo, whole
        b.expect(">>> ")
        b.send(b"len(s), s[-3:], sum(ord(c) for c in s)\r")
        b.expect(f"(1500, '{text[-3:]}', {sum(map(ord, text))})\r\n")
        b.expect(">>> ")
    finally:
        b.power_off()


def test_ctrl_c_sent_with_the_enter_interrupts_the_statement(home):
    b = Board(home, {"code.py": "pass\n"})
    try:
        enter_repl(b)
        # The statement, the empty line that ends it and CTRL-C in one write: the CTRL-C is queued before
        # the statement is compiled, and must still stop it.
        b.send(b"while True: pass\r\r\x03")
        b.expect("KeyboardInterrupt")
        b.expect(">>> ")
        b.send(b"import time\rtime.sleep(60)\r\x03")
        b.expect("KeyboardInterrupt")
        b.expect(">>> ")
        # CTRL-C on a line being edited belongs to the line editor: the line is discarded and nothing is
        # left to interrupt the next statement.
        b.send(b"print('typed')\x03")
        b.expect(">>> ")
        b.send(b"6*7\r")
        before = b.expect("42\r\n")
        assert "KeyboardInterrupt" not in before and "typed\r\n" not in before, before
        b.expect(">>> ")
    finally:
        b.power_off()


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "console input"))
