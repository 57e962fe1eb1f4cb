#!/usr/bin/env python3
"""`ondrel drive` as people use it: a busy drive, a put that does not fit, images in use, and its messages.

- While another host holds a running board's drive, every drive command ends within a few seconds with
  "the drive is in use by another host", again and again, also beside a host that connected and says
  nothing; none is left in the board's listen queue (`ss`), a standard client (nbdinfo) is refused as
  quickly with the same text, and once the holder disconnects the next command works.
- A put bigger than the free space (counting the file it replaces) fails with "not enough space on the
  drive (N bytes free)", N being what mtools reports, and leaves the drive as it was (listing, free space
  and the old file's contents, read with mtools); one that fits only in the old file's place succeeds.
  The same on a running board's drive.
- A flash image a running board uses is refused to an at-rest drive command with the board's pid.
- `get` of a directory says "is a directory"; removing a non-empty directory says "directory not empty";
  without --flash or --socket the command names the drive it used.

Usage: drive_tool.py <ondrel>   (needs pexpect, mtools, dosfstools, iproute2's ss and libnbd's nbdinfo)
"""
import os
import re
import socket
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_cycle import ONDREL, PROMPT, Board  # noqa: E402
from side_by_side import run_tests  # noqa: E402

BUSY = b"the drive is in use by another host"
QUICK = 5  # seconds a refused command may take


def drive(home, *args):
    return subprocess.run([ONDREL, "drive", *args], capture_output=True, timeout=60,
                          env=dict(os.environ, ONDREL_HOME=home))


def hold_drive(path):
    """A host that takes the drive: the NBD handshake up to the start of transmission, then silence."""
    # The drive's socket appears when the board's USB device is up, which on a loaded host may come after
    # the prompt.
    deadline = time.monotonic() + 10
    while not os.path.exists(path) and time.monotonic() < deadline:
        time.sleep(0.05)
    s = socket.socket(socket.AF_UNIX)
    s.settimeout(10)
    s.connect(path)

    def recv(n):
        data = b""
        while len(data) < n:
            chunk = s.recv(n - len(data))
            assert chunk, "server closed"
            data += chunk
        return data

    recv(18)
    s.sendall(struct.pack(">I", 3))  # fixed newstyle, no zeroes
    s.sendall(struct.pack(">QII", 0x49484156454F5054, 7, 6) + struct.pack(">IH", 0, 0))  # NBD_OPT_GO ""
    while True:
        _, _, kind, length = struct.unpack(">QIII", recv(20))
        recv(length)
        assert kind & 0x80000000 == 0, "the holder was refused"
        if kind == 1:  # NBD_REP_ACK: transmission has started
            return s


def waiting_connections(path):
    """Connections in the listen queue of the socket at `path`, as ss shows them."""
    out = subprocess.run(["ss", "-xlnH"], capture_output=True, text=True, timeout=10).stdout
    for line in out.splitlines():
        fields = line.split()
        if path in fields:
            return int(fields[2])  # Recv-Q of a listening socket: connections not yet accepted
    raise AssertionError(f"no listening socket {path} in\n{out}")


def check_refused(proc, started):
    took = time.monotonic() - started
    assert proc.returncode == 1 and BUSY in proc.stderr, proc
    assert took < QUICK, f"a refused command took {took:.1f} s"


def test_busy_drive_answers_at_once(home):
    b = Board(home, {"code.py": "print('idle')\n"})
    try:
        b.expect(PROMPT)
        holder = hold_drive(b.sock)
        silent = socket.socket(socket.AF_UNIX)
        silent.connect(b.sock)  # connected, never says a word
        for args in (["--socket", b.sock, "ls"], ["ls"], ["--socket", b.sock, "get", "/code.py", "-"]) * 2:
            started = time.monotonic()
            check_refused(drive(home, *args), started)
        started = time.monotonic()
        # libnbd shows the server's message in its debug output.
        info = subprocess.run(["nbdinfo", f"nbd+unix:///?socket={b.sock}"], capture_output=True, timeout=60,
                              env=dict(os.environ, LIBNBD_DEBUG="1"))
        assert info.returncode != 0 and BUSY in info.stderr, info
        assert time.monotonic() - started < QUICK
        assert waiting_connections(b.sock) == 0
        silent.close()
        holder.close()
        deadline = time.monotonic() + QUICK
        while True:
            proc = drive(home, "--socket", b.sock, "get", "/code.py", "-")
            if proc.returncode == 0 or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        assert proc.returncode == 0 and proc.stdout == b"print('idle')\n", proc
    finally:
        b.power_off()


def free_bytes(image):
    """The free space of the image's volume as mtools reports it."""
    out = subprocess.run(["mdir", "-i", image, "::"], capture_output=True, text=True, timeout=60, check=True).stdout
    return int(re.search(r"([\d ]+) bytes free", out).group(1).replace(" ", ""))


def listing(image):
    return subprocess.run(["mdir", "-a", "-i", image, "::"], capture_output=True, text=True, timeout=60,
                          check=True).stdout


def mtype(image, name):
    return subprocess.run(["mtype", "-i", image, "::" + name], capture_output=True, timeout=60, check=True).stdout


def host_file(home, name, size):
    path = os.path.join(home, name)
    with open(path, "wb") as f:
        f.write(os.urandom(size))
    return path


def host_tree(home, sizes):
    tree = os.path.join(home, "tree")
    os.makedirs(tree, exist_ok=True)
    for i, size in enumerate(sizes):
        host_file(tree, f"part{i}.bin", size)
    return tree


def test_a_put_that_does_not_fit_changes_nothing(home):
    image = os.path.join(home, "flash.img")
    assert drive(home, "--flash", image, "mkfs").returncode == 0
    first = host_file(home, "first.bin", 1000)
    assert drive(home, "--flash", image, "put", first, "/code.py").returncode == 0
    names = listing(image)
    # A replacement with room to spare: written beside the old file, then put in its place.
    old = host_file(home, "old.bin", 40000)
    assert drive(home, "--flash", image, "put", old, "/code.py").returncode == 0
    assert [line.split()[:2] for line in listing(image).splitlines() if "bytes" not in line] == \
        [line.split()[:2] for line in names.splitlines() if "bytes" not in line]
    old_data = mtype(image, "code.py")
    with open(old, "rb") as f:
        assert old_data == f.read()
    free = free_bytes(image)
    # (what is put, where) that cannot fit: a new file, a replacement bigger than free + old, a tree.
    cases = [
        (host_file(home, "new.bin", free + 1), "/new.bin"),
        (host_file(home, "big.bin", free + len(old_data) + 512), "/code.py"),
        (host_tree(home, [free // 2, free // 2 + 4096]), "/"),
    ]
    for src, dest in cases:
        before = listing(image)
        proc = drive(home, "--flash", image, "put", src, dest)
        assert proc.returncode == 1, proc
        message = re.search(rb"not enough space on the drive \((\d+) bytes free\)", proc.stderr)
        assert message and int(message.group(1)) == free, (proc.stderr, free)
        assert listing(image) == before, (src, dest)
        assert free_bytes(image) == free
        assert mtype(image, "code.py") == old_data
    # Fits only once the old file's space is counted: the old file is replaced.
    fitting = host_file(home, "fitting.bin", free + len(old_data) - 4096)
    proc = drive(home, "--flash", image, "put", fitting, "/code.py")
    assert proc.returncode == 0, proc
    with open(fitting, "rb") as f:
        assert mtype(image, "code.py") == f.read()
    fsck = subprocess.run(["fsck.fat", "-n", image], capture_output=True, timeout=60)
    assert fsck.returncode == 0, fsck.stdout


def test_a_put_that_does_not_fit_on_a_running_board(home):
    b = Board(home, {"code.py": "print('kept')\n"})
    try:
        b.expect(PROMPT)
        big = host_file(home, "big.bin", 9 * 1024 * 1024)
        proc = drive(home, "--socket", b.sock, "put", big, "/code.py")
        assert proc.returncode == 1 and b"not enough space on the drive (" in proc.stderr, proc
        got = drive(home, "--socket", b.sock, "get", "/code.py", "-")
        assert got.stdout == b"print('kept')\n", got
    finally:
        b.power_off()
    assert mtype(b.image, "code.py") == b"print('kept')\n"


def test_an_image_in_use_is_refused_and_the_drive_named(home):
    b = Board(home, {"code.py": "print('in use')\n"})
    try:
        b.expect(PROMPT)
        proc = drive(home, "--flash", b.image, "ls")
        assert proc.returncode == 1, proc
        want = f"the flash image {b.image} is in use by a running board (pid {b.proc.pid})".encode()
        assert want in proc.stderr, proc.stderr
        # Without an option: the board running on the default socket.
        proc = drive(home, "ls")
        assert proc.returncode == 0 and b"code.py" in proc.stdout, proc
        assert f"the running board's drive on {b.sock}".encode() in proc.stderr, proc.stderr
    finally:
        b.power_off()
    proc = drive(home, "ls")
    assert proc.returncode == 0 and b"code.py" in proc.stdout, proc
    assert f"the flash image {b.image} (at rest)".encode() in proc.stderr, proc.stderr


def test_directory_messages(home):
    image = os.path.join(home, "flash.img")
    assert drive(home, "--flash", image, "mkfs").returncode == 0
    assert drive(home, "--flash", image, "mkdir", "/d").returncode == 0
    kept = host_file(home, "kept.bin", 100)
    assert drive(home, "--flash", image, "put", kept, "/d/kept.bin").returncode == 0
    for args, message in [(["get", "/d"], b"is a directory"), (["get", "/d", "-"], b"is a directory"),
                          (["rm", "/d"], b"directory not empty")]:
        proc = drive(home, "--flash", image, *args)
        assert proc.returncode == 1 and message in proc.stderr and b"drive full" not in proc.stderr, proc
    with open(kept, "rb") as f:
        assert mtype(image, "d/kept.bin") == f.read()


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "ondrel drive"))
