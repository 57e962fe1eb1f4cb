#!/usr/bin/env python3
"""A USB host that reformats the drive: a volume made by a default `mkfs.fat` (a layout other than the
board's own) with a new code.py, written over the partition through the NBD export while code runs. After
the host's quiet time the board reloads and runs the new code.py from the new volume, without a power
cycle; the REPL then lists the new volume's files, and a further host save on it reloads as usual.

Usage: host_reformat.py <ondrel>
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive_host import BLOCK, Host  # noqa: E402
from main_cycle import PROMPT, Board  # noqa: E402

STOPPED = "\r\nCode stopped by auto-reload. Reloading soon.\r\n"


def layout(boot):
    """Where a FAT boot sector puts things: sector size, cluster size, reserved sectors, FAT count, root
    entries, sectors per FAT."""
    return (int.from_bytes(boot[11:13], "little"), boot[13], int.from_bytes(boot[14:16], "little"), boot[16],
            int.from_bytes(boot[17:19], "little"),
            int.from_bytes(boot[22:24], "little") or int.from_bytes(boot[36:40], "little"))


def main():
    with tempfile.TemporaryDirectory(prefix="ondrel-reformat-") as home:
        b = Board(home, {"code.py": "print('old volume')\nwhile True:\n    pass\n"})
        host = Host(b)
        try:
            b.expect_run("code.py", "old volume\r\n")
            host.copy_out()
            with open(host.image, "rb") as f:
                f.seek(BLOCK)
                old = layout(f.read(BLOCK))
            fresh = os.path.join(home, "fresh.img")
            with open(fresh, "wb") as f:
                f.truncate(os.path.getsize(host.image) - BLOCK)
            host.run("mkfs.fat", "-n", "HOSTFMT", fresh)
            with open(fresh, "rb") as f:
                new = layout(f.read(BLOCK))
            assert new != old, (old, new)  # otherwise the board's stale view would happen to fit
            for name, text in (("code.py", "import os\nprint('new volume', sorted(os.listdir('/')))\n"),
                               ("only_new.txt", "made by the host\n")):
                src = os.path.join(home, "put.tmp")
                with open(src, "w") as f:
                    f.write(text)
                host.run("mcopy", "-i", fresh, src, "::" + name)
            with open(fresh, "rb") as src, open(host.image, "r+b") as dst:
                dst.seek(BLOCK)
                dst.write(src.read())
            host.copy_in()
            b.expect(STOPPED)
            b.expect("soft reboot\r\n")
            b.expect_run("code.py", "new volume ['code.py', 'only_new.txt']\r\n")
            b.expect(PROMPT)
            b.send(b"x")
            b.expect(">>> ")
            b.send(b"open('/only_new.txt').read()\r")
            b.expect("'made by the host\\n'\r\n")
            b.expect(">>> ")
            b.send(b"\x04")  # a soft reboot keeps the new volume
            b.expect("soft reboot\r\n")
            b.expect_run("code.py", "new volume ['code.py', 'only_new.txt']\r\n")
            b.expect(PROMPT)

            # An ordinary save on the host's volume.
            host.copy_out()
            host.put("code.py", "print('saved on the new volume')\n")
            host.copy_in()
            b.expect("soft reboot\r\n")
            b.expect_run("code.py", "saved on the new volume\r\n")
            b.expect(PROMPT)
            host.copy_out()
            host.fsck()
        finally:
            b.power_off()
    print("host reformat: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
