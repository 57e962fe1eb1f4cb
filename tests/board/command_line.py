#!/usr/bin/env python3
"""The `ondrel` command line: help and version, the errors that stop a command before power-up, and what
`ondrel boot` says when the board goes off.

- `ondrel --help` names every command and every option each command takes; `ondrel help COMMAND` and
  `ondrel COMMAND --help` show the same text, on standard output with status 0; `ondrel --version` shows
  the version the board itself reports in sys.version.
- `ondrel run DIR` says in one line "DIR is a directory".
- `ondrel boot` with a drive socket that cannot be made stops with the reason before power-up (no flash
  image is made); a second board on an image in use is refused with the first one's pid.
- `ondrel boot` says in one line on standard error that the board is off, after SIGTERM and after CTRL-] on
  its terminal, whose mode it restores.

Usage: command_line.py <ondrel>
"""
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_console import boot_on_pty  # noqa: E402
from run_terminal import Terminal  # noqa: E402
from side_by_side import run_tests  # noqa: E402

ONDREL = sys.argv[1]
TIMEOUT = 30

# Every command with the options it accepts.
COMMANDS = {
    "boot": ["--flash", "--pty", "--log", "--log-stderr", "--drive-socket", "--arena", "--flash-fault", "--wiring",
             "--control"],
    "run": ["--add", "--flash", "--transcript", "--arena", "--log", "--log-stderr", "--stats", "--wiring", "--control",
            "--wait-control"],
    "dis": [],
    "drive": ["--flash", "--socket", "ls", "get", "put", "rm", "mkdir", "mkfs"],
    "help": [],
}


def ondrel(home, *args, **kw):
    return subprocess.run([ONDREL, *args], capture_output=True, timeout=TIMEOUT, stdin=subprocess.DEVNULL,
                          env=dict(os.environ, ONDREL_HOME=home), **kw)


def test_help_names_every_command_and_option(home):
    every = ondrel(home, "--help")
    assert every.returncode == 0 and every.stderr == b"", every
    text = every.stdout.decode()
    for command, options in COMMANDS.items():
        shown = ondrel(home, "help", command)
        assert shown.returncode == 0 and shown.stdout.startswith(f"usage: ondrel {command}".encode()), shown
        for asked in ([command, "--help"], [command, "-h"]):
            assert ondrel(home, *asked).stdout == shown.stdout, asked
        assert shown.stdout.decode() in text, f"ondrel --help lacks the help of {command}"
        for option in options:
            assert re.search(rf"(^|\s){re.escape(option)}\b", shown.stdout.decode(), re.M), (command, option)
    for wrong in (["help", "frobnicate"], ["frobnicate"], []):
        proc = ondrel(home, *wrong)
        assert proc.returncode == 2 and proc.stdout == b"", (wrong, proc)


def test_version_is_the_boards(home):
    proc = ondrel(home, "--version")
    assert proc.returncode == 0, proc
    version = re.fullmatch(rb"ondrel (\d+\.\d+\.\d+)\n", proc.stdout)
    assert version, proc.stdout
    prog = os.path.join(home, "version.py")
    with open(prog, "w") as f:
        f.write("import sys\nprint(sys.version)\n")
    board = ondrel(home, "run", prog)
    assert b"Ondrel " + version.group(1) + b" " in board.stdout, board.stdout


def test_run_of_a_directory(home):
    tree = os.path.join(home, "tree")
    for name in ("a.py", "b.py", "sub/c.py"):
        os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
        with open(os.path.join(tree, name), "w") as f:
            f.write("print(1)\n")
    proc = ondrel(home, "run", tree)
    assert proc.returncode == 2 and proc.stdout == b"", proc
    assert proc.stderr == f"ondrel: {tree} is a directory\n".encode(), proc.stderr


def test_a_drive_socket_that_cannot_be_made_stops_boot(home):
    image = os.path.join(home, "never.img")
    in_the_way = os.path.join(home, "notes.txt")
    with open(in_the_way, "w") as f:
        f.write("not a socket\n")
    started = time.monotonic()
    for where, reason in [(os.path.join(home, "missing", "drive.sock"), b"No such file or directory"),
                          (os.path.join(home, "x" * 120, "drive.sock"), b"File name too long"),
                          (in_the_way, b"a file that is not a socket is in the way")]:
        proc = ondrel(home, "boot", "--flash", image, "--drive-socket", where)
        assert proc.returncode == 1, proc
        assert f"cannot serve the drive on {where}".encode() in proc.stderr and reason in proc.stderr, proc.stderr
    assert time.monotonic() - started < 5
    assert not os.path.exists(image), "the board was powered up"
    with open(in_the_way) as f:
        assert f.read() == "not a socket\n"


def test_boot_says_the_board_is_off_and_refuses_a_second_board(home):
    image = os.path.join(home, "flash.img")
    proc, fd = boot_on_pty(ONDREL, home, ["--flash", image, "--drive-socket", os.path.join(home, "a.sock"),
                                          "--log", os.path.join(home, "diag.log")])
    try:
        second = ondrel(home, "boot", "--pty", "--flash", image, "--drive-socket", os.path.join(home, "b.sock"))
        assert second.returncode == 1, second
        assert f"the flash image {image} is in use by a running board (pid {proc.pid})".encode() in second.stderr
        proc.send_signal(signal.SIGTERM)
        assert proc.wait(timeout=TIMEOUT) == 0
        assert proc.stderr.read() == b"ondrel: the board is off\n"
    finally:
        os.close(fd)


def test_ctrl_close_bracket_on_the_terminal(home):
    term = Terminal()
    try:
        before = term.mode()
        term.start([ONDREL, "boot", "--flash", os.path.join(home, "flash.img"), "--drive-socket",
                    os.path.join(home, "drive.sock"), "--log", os.path.join(home, "diag.log")],
                   env=dict(os.environ, ONDREL_HOME=home))
        term.read_until(b"CTRL-] powers it off")
        term.send(b"\x1d")
        assert term.finish() == 0
        assert term.output.endswith(b"ondrel: the board is off\r\n"), term.output[-200:]
        assert term.mode() == before
    finally:
        term.close()


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "the ondrel command line"))
