#!/usr/bin/env python3
"""`ondrel drive` on a running board, through its NBD export: ls, get, put (a file over 64 KiB, a tree),
mkdir and rm with --socket, the same listing when the board on the default socket is picked without an
option, and a put of code.py that makes the board rerun it once the host is quiet. Every host write starts
auto-reload, as a USB host's does. A board whose drive belongs to Python code (boot.py remounted it) shows
it read-only: ls works, put fails. What the host wrote is in the flash image after power-off, and
`fsck.fat -n` finds the volume clean.

Usage: drive_live.py <ondrel>   (needs pexpect and dosfstools)
"""
import os
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_cycle import ONDREL, PROMPT, Board  # noqa: E402
from side_by_side import run_tests  # noqa: E402

BIG = bytes((i * 7) & 0xFF for i in range(70000))


def drive(board, *args, check=True, default=False):
    """`ondrel drive` on the board's socket (or, with `default`, with no option: its home's socket)."""
    where = [] if default else ["--socket", board.sock]
    proc = subprocess.run([ONDREL, "drive", *where, *args], capture_output=True, timeout=60,
                          env=dict(os.environ, ONDREL_HOME=board.home))
    if check and proc.returncode != 0:
        raise AssertionError(f"ondrel drive {args}: exit {proc.returncode}\n{proc.stderr.decode()}")
    return proc


def test_ls_get_put_rm_and_rerun(home):
    b = Board(home, {"code.py": "print('first code')\n"})
    try:
        b.expect_run("code.py", "first code\r\n")
        b.expect(PROMPT)
        listing = drive(b, "ls").stdout.decode()
        assert "code.py" in listing and "boot_out.txt" in listing, listing
        assert drive(b, "ls", default=True).stdout.decode() == listing
        assert drive(b, "get", "code.py", "-").stdout == b"print('first code')\n"

        big = os.path.join(home, "big.bin")
        with open(big, "wb") as f:
            f.write(BIG)
        tree = os.path.join(home, "pkg")
        os.makedirs(os.path.join(tree, "sub"))
        for name, text in [("__init__.py", ""), ("sub/__init__.py", ""), ("sub/mod.py", "VALUE = 'from the host'\n")]:
            with open(os.path.join(tree, name), "w") as f:
                f.write(text)
        drive(b, "mkdir", "/data")
        drive(b, "mkdir", "/lib")
        drive(b, "put", big, "/data")
        drive(b, "put", tree, "/lib")
        drive(b, "put", big, "/gone.bin")
        drive(b, "rm", "/gone.bin")
        assert drive(b, "get", "/data/big.bin", "-").stdout == BIG
        listing = drive(b, "ls", "/data").stdout.decode()
        assert "70000  big.bin" in listing, listing
        assert "gone.bin" not in drive(b, "ls").stdout.decode()
        missing = drive(b, "get", "/gone.bin", "-", check=False)
        assert missing.returncode == 1 and b"no such file" in missing.stderr, missing

        # A new code.py: the board reruns once the host has been quiet, and it sees the host's files.
        code = os.path.join(home, "code.py")
        with open(code, "w") as f:
            f.write("import os\nfrom pkg.sub.mod import VALUE\nprint('second code', VALUE, os.stat('/data/big.bin')[6])\n")
        drive(b, "put", code)
        b.expect("soft reboot\r\n")
        b.expect_run("code.py", "second code from the host 70000\r\n")
        b.expect(PROMPT)
    finally:
        b.power_off()
    # At rest the image holds what the host wrote, and the volume is clean.
    with tempfile.NamedTemporaryFile() as out:
        subprocess.run([ONDREL, "drive", "--flash", b.image, "get", "/data/big.bin", out.name], check=True)
        assert open(out.name, "rb").read() == BIG
    proc = subprocess.run(["fsck.fat", "-n", b.image], capture_output=True, text=True, timeout=60)
    assert proc.returncode == 0, proc.stdout + proc.stderr


def test_drive_of_python_is_read_only_to_the_host(home):
    b = Board(home, {"boot.py": "import storage\nstorage.remount('/', readonly=False)\n",
                     "code.py": "print('python owns the drive')\n"})
    try:
        b.expect_run("code.py", "python owns the drive\r\n")
        assert "code.py" in drive(b, "ls").stdout.decode()
        host = os.path.join(home, "x.txt")
        with open(host, "w") as f:
            f.write("x")
        proc = drive(b, "put", host, check=False)
        assert proc.returncode == 1 and b"write-protected" in proc.stderr, proc
        assert "x.txt" not in drive(b, "ls").stdout.decode()
    finally:
        b.power_off()


def test_no_board_on_the_socket(home):
    b = Board.__new__(Board)
    b.home, b.sock = home, os.path.join(home, "drive.sock")
    proc = drive(b, "ls", check=False)
    assert proc.returncode == 1 and b"no board's drive on" in proc.stderr, proc
    # Without an option and without a board, the default image is used (here there is none yet), also
    # when a stale socket file is left where the board served.
    stale = socket.socket(socket.AF_UNIX)
    stale.bind(b.sock)
    stale.close()
    proc = drive(b, "ls", check=False, default=True)
    assert proc.returncode == 1 and b"no flash image" in proc.stderr, proc


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "drive of a running board"))
