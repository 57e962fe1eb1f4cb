#!/usr/bin/env python3
"""The drive as a USB host sees it, through standard NBD tools: the disk is copied out with nbdcopy,
changed with mtools (the FAT volume is the partition at block 1) and written back with nbdcopy. A host write
of code.py stops the running code ("Code stopped by auto-reload. Reloading soon.") and the new code runs
after the quiet time; after a burst of host writes, and then of the board's own writes (boot.py gives the
drive to the firmware), `fsck.fat -n` finds the volume clean and the files hold what was written.

Usage: drive_host.py <ondrel>
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_cycle import PROMPT, Board  # noqa: E402

BLOCK = 512


class Host:
    """The host's side of a booted board's drive: a copy of the whole disk and the tools that change it."""

    def __init__(self, board):
        self.url = "nbd+unix:///?socket=" + board.sock
        self.image = os.path.join(board.home, "disk.img")
        self.volume = self.image + "@@%d" % BLOCK
        self.home = board.home

    def run(self, *args, data=None):
        return subprocess.run(args, check=True, capture_output=True, timeout=60, input=data).stdout

    def copy_out(self):
        self.run("nbdcopy", self.url, self.image)

    def copy_in(self):
        self.run("nbdcopy", self.image, self.url)

    def put(self, name, text):
        host = os.path.join(self.home, "put.tmp")
        with open(host, "wb") as f:
            f.write(text if isinstance(text, bytes) else text.encode())
        self.run("mcopy", "-o", "-i", self.volume, host, "::" + name)

    def get(self, name):
        return self.run("mtype", "-i", self.volume, "::" + name)

    def fsck(self):
        """fsck.fat -n on the volume of the last copy; answers its report, or raises with it."""
        part = os.path.join(self.home, "part.img")
        with open(self.image, "rb") as src, open(part, "wb") as dst:
            src.seek(BLOCK)
            dst.write(src.read())
        proc = subprocess.run(["fsck.fat", "-n", part], capture_output=True, text=True, timeout=60)
        if proc.returncode != 0:
            raise AssertionError(f"fsck.fat exit {proc.returncode}:\n{proc.stdout}{proc.stderr}")
        return proc.stdout


def main():
    with tempfile.TemporaryDirectory(prefix="ondrel-drive-") as home:
        b = Board(home, {"code.py": "print('first code')\nwhile True:\n    pass\n"})
        host = Host(b)
        try:
            b.expect_run("code.py", "first code\r\n")
            info = host.run("nbdinfo", host.url).decode()
            assert "is_read_only: false" in info and "can_flush: true" in info, info

            # One host save of a new code.py: the running code stops and the new one runs.
            host.copy_out()
            assert host.get("code.py") == b"print('first code')\nwhile True:\n    pass\n"
            host.put("code.py", "print('second code')\n")
            host.copy_in()
            b.expect("\r\nCode stopped by auto-reload. Reloading soon.\r\n")
            b.expect("soft reboot\r\n")
            b.expect_run("code.py", "second code\r\n")
            b.expect(PROMPT)

            # A burst of host writes: files of several sizes, a directory, a removal, code.py rewritten
            # each time; only the last code.py runs once the host is quiet.
            for round_ in range(4):
                host.copy_out()
                host.put("data%d.bin" % round_, bytes(range(256)) * (round_ * 9 + 1))
                if round_ == 1:
                    host.run("mmd", "-i", host.volume, "::lib")
                    host.put("lib/helper.py", "def answer():\n    return 42\n")
                if round_ == 2:
                    host.run("mdel", "-i", host.volume, "::data0.bin")
                host.put("code.py", "import helper\nprint('round', %d, helper.answer())\n" % round_)
                host.copy_in()
            b.expect_run("code.py", "round 3 42\r\n")
            b.expect(PROMPT)
            host.copy_out()
            host.fsck()
            assert host.get("data3.bin") == bytes(range(256)) * 28
            listing = host.run("mdir", "-b", "-i", host.volume, "::").decode()
            assert "data0.bin" not in listing.lower(), listing

            # The board's own writes: boot.py gives the drive to the firmware at the next power-up and
            # code.py writes, appends, renames and removes files.
            host.put("boot.py", "import storage\nstorage.remount('/', readonly=False)\n")
            host.put("code.py", BOARD_WRITES)
            host.copy_in()
            b.expect("soft reboot\r\n")
        finally:
            b.power_off()

        b = Board(home, {})
        host = Host(b)
        try:
            b.expect_run("code.py", "board wrote 8\r\n")
            b.expect(PROMPT)
            host.copy_out()
            host.fsck()
            assert host.get("log.txt") == b"".join(b"line %03d\n" % i for i in range(200))
            assert host.get("logs/b.bin") == bytes(range(256)) * 16
            listing = host.run("mdir", "-/", "-b", "-i", host.volume, "::").decode().lower()
            for gone in ("data1.bin", "logs/a.txt"):
                assert gone not in listing, listing
            assert host.get("renamed.bin") == bytes(range(256)) * 19
            # The drive belongs to the firmware now: the host may read but not write.
            proc = subprocess.run(["nbdcopy", host.image, host.url], capture_output=True, text=True, timeout=60)
            assert proc.returncode != 0 and "read-only" in proc.stderr, proc
        finally:
            b.power_off()
    print("drive through a host's NBD tools: ok")
    return 0


BOARD_WRITES = """\
import os
with open('/log.txt', 'w') as f:
    for i in range(100):
        f.write('line %03d\\n' % i)
with open('/log.txt', 'a') as f:
    for i in range(100, 200):
        f.write('line %03d\\n' % i)
os.mkdir('/logs')
with open('/logs/a.txt', 'w') as f:
    f.write('short-lived')
with open('/logs/b.bin', 'wb') as f:
    f.write(bytes(range(256)) * 16)
os.remove('/logs/a.txt')
os.remove('/data1.bin')
os.rename('/data2.bin', '/renamed.bin')
print('board wrote', len(os.listdir('/')))
"""

if __name__ == "__main__":
    sys.exit(main())
