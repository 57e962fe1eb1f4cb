#!/usr/bin/env python3
"""The friendly REPL as a person at a terminal uses it, on one booted board: the banner, results printed in
repr form and kept as `_`, cursor movement with insertion, history recall, CTRL-C on a typed line, tab
completion of names and module names, automatic indentation of a block, paste mode and its cancelling, and
CTRL-D's soft reboot. What the board echoes is checked byte for byte, as a terminal would show it.

Usage: repl_editing.py <ondrel>
"""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_cycle import PROMPT, TITLE, Board  # noqa: E402

LEFT, UP, DOWN = b"\x1b[D", b"\x1b[A", b"\x1b[B"
BACKSPACE = b"\x7f"
TRACEBACK = 'Traceback (most recent call last):\r\n  File "<stdin>", line 1, in <module>\r\n'

# (what is typed, what the board sends back up to the next ">>> " prompt)
CASES = [
    ("result in repr form", b"'ab' * 2\r", "'ab' * 2\r\n'abab'\r\n"),
    ("None prints nothing", b"None\r", "None\r\n"),
    ("last result is _", b"_ + 'c'\r", "_ + 'c'\r\n'ababc'\r\n"),
    # Eight steps left: four by backspaces each, then the rest of the line is redrawn and the cursor
    # moved back with one escape sequence.
    ("cursor left and insert", b"prnt('ok')" + LEFT * 8 + b"i\r",
     "prnt('ok')" + "\x08" * 8 + "int('ok')" + "\x1b[8D" + "\r\nok\r\n"),
    ("cursor to the end", b"1 + 2" + LEFT * 3 + b"\x05" + b"0\r", "1 + 2\x08\x08\x08+ 2" + "0\r\n21\r\n"),
    ("CTRL-C drops a typed line", b"print('dropped')\x03", "print('dropped')\r\n"),
    ("first of two", b"10 * 10\r", "10 * 10\r\n100\r\n"),
    ("second of two", b"7 - 2\r", "7 - 2\r\n5\r\n"),
    # Two steps back in the history show the older line in place of the newer one.
    ("history recall", UP + UP + b"\r", "7 - 2\x1b[5D10 * 10\r\n100\r\n"),
    # The history is now "10 * 10", "7 - 2", "10 * 10": older, older, newer. A shorter line erases the
    # rest of the longer one first.
    ("history back and forth", UP + UP + DOWN + b"\r",
     "10 * 10\x1b[7D\x1b[K7 - 2\x1b[5D10 * 10\r\n100\r\n"),
    ("completion of a name", b"pri\t('done')\r", "print('done')\r\ndone\r\n"),
    ("completion of a module name", b"import mat\t\r", "import math\r\n"),
    ("completed module is usable", b"math.sq\t(16.0)\r", "math.sqrt(16.0)\r\n4.0\r\n"),
    # Several candidates are listed in columns of 16, then the prompt and the line come again.
    ("several candidates listed", b"ma\t", "ma\r\nmap             math            max\r\n"),
    ("line shown again", b"\x03", "ma\r\n"),
    ("tab after a space indents", b"x = \t3\r", "x =     3\r\n"),
    ("x assigned", b"x\r", "x\r\n3\r\n"),
    # A block: every line after one ending in ":" gets four more spaces; backspace right after the
    # automatic indentation removes four; an empty line ends the block.
    ("automatic indentation", b"def h(n):\rif n:\rreturn 'yes'\r" + BACKSPACE + b"return 'no'\r" + BACKSPACE +
     b"\r", "def h(n):\r\n...     if n:\r\n...         return 'yes'\r\n...         \x08\x08\x08\x08\x1b[K"
     "return 'no'\r\n...     \x08\x08\x08\x08\x1b[K\r\n"),
    ("the block's function", b"h(1), h(0)\r", "h(1), h(0)\r\n('yes', 'no')\r\n"),
    ("unclosed bracket continues", b"(1 +\r2)\r", "(1 +\r\n... 2)\r\n3\r\n"),
    # Paste mode keeps the pasted indentation as it is and runs the whole text at CTRL-D.
    ("paste mode", b"\x05def g():\r    return 7\r\rprint(g() * 6)\r\x04",
     "\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== def g():\r\n===     return 7\r\n=== \r\n"
     "=== print(g() * 6)\r\n=== \r\n42\r\n"),
    ("paste mode cancelled", b"\x05pasted_name = 1\r\x03",
     "\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== pasted_name = 1\r\n=== "),
    ("cancelled paste did not run", b"pasted_name\r",
     "pasted_name\r\n" + TRACEBACK + "NameError: name 'pasted_name' isn't defined\r\n"),
]


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="ondrel-repl-") as home:
        b = Board(home, {"code.py": "print('code ran')\n"})
        try:
            b.expect(PROMPT)
            b.send(b"\r")
            b.console.expect(TITLE + r"\r\nQuenmark Ondrel \S+ on \d{4}-\d\d-\d\d; nRF5340 DK with nrf5340\r\n>>> ")
            for name, typed, want in CASES:
                b.send(typed)
                got = re.sub(TITLE, "", b.expect(">>> "))
                if got != want:
                    failures.append(f"{name}: got {got!r}, want {want!r}")
                    b.send(b"\x03")  # a clean prompt for the next case
                    b.expect(">>> ")
            # CTRL-D on an empty line: soft reboot, and the code runs again.
            b.send(b"\x04")
            b.expect("soft reboot\r\n")
            b.expect_run("code.py", "code ran\r\n")
            b.expect(PROMPT)
        finally:
            b.power_off()
    for f in failures:
        print("FAIL", f)
    print(f"REPL editing: {len(CASES) - len(failures)} of {len(CASES)} ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
