#!/usr/bin/env python3
"""The board under bad input stays up and usable: a settings.toml with malformed lines, a boot.py that
raises, a code.py that never ends (stopped by CTRL-C and by a host write), and a host that writes garbage
over the FAT while code runs and then writes a good drive image back.

Usage: bad_input.py <ondrel>
"""
import os
import random
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive_host import BLOCK, Host  # noqa: E402
from main_cycle import ONDREL, PROMPT, Board  # noqa: E402
from side_by_side import run_tests  # noqa: E402

LOOP = "while True:\n    pass\n"
STOPPED = "\r\nCode stopped by auto-reload. Reloading soon.\r\n"


def enter_repl_and_compute(b):
    """From the "Press any key" prompt into the REPL, where one expression must still be evaluated."""
    b.expect(PROMPT)
    b.send(b"x")
    b.expect(">>> ")
    b.send(b"6*7\r")
    b.expect("42\r\n")
    b.expect(">>> ")


SETTINGS = (
    'GOOD = "fine"\n'
    'UNTERMINATED = "no closing quote\n'
    'NO_EQUALS_SIGN\n'
    '= "value without a key"\n'
    'BAD_ESCAPE = "\\uZZZZ"\n'
    'NUMBER = 12\n'
)

SETTINGS_CODE = """\
import os
print('good', os.getenv('GOOD'))
print('unterminated', os.getenv('UNTERMINATED'))
print('bad escape', os.getenv('BAD_ESCAPE'))
print('missing', os.getenv('MISSING', 'dflt'))
"""


def test_malformed_settings(home):
    b = Board(home, {"code.py": "print('waiting')\n" + LOOP})
    host = Host(b)
    try:
        b.expect_run("code.py", "waiting\r\n")
        host.copy_out()
        host.put("settings.toml", SETTINGS)
        host.put("code.py", SETTINGS_CODE)
        host.copy_in()
        b.expect(STOPPED)
        b.expect("soft reboot\r\n")
        b.expect_run("code.py", "good fine\r\nunterminated None\r\nbad escape None\r\nmissing dflt\r\n")
        enter_repl_and_compute(b)
    finally:
        b.power_off()


def test_boot_py_that_raises(home):
    b = Board(home, {"boot.py": "print('in boot')\nraise ValueError('boot broke')\n",
                     "code.py": "print('code ran')\n"})
    try:
        b.expect_run("code.py", "code ran\r\n")
        enter_repl_and_compute(b)
    finally:
        b.power_off()
    out = subprocess.run([ONDREL, "drive", "--flash", b.image, "get", "/boot_out.txt", "-"], check=True,
                         capture_output=True, env=dict(os.environ, ONDREL_HOME=home)).stdout
    assert b"boot.py output:\r\nin boot\r\n" in out, out
    assert b"Traceback (most recent call last):" in out, out
    assert b"ValueError: boot broke" in out, out


def test_endless_code_stopped_by_host_write_and_ctrl_c(home):
    b = Board(home, {"code.py": "print('spinning one')\n" + LOOP})
    host = Host(b)
    try:
        b.expect_run("code.py", "spinning one\r\n")
        host.copy_out()
        host.put("code.py", "print('spinning two')\n" + LOOP)
        host.copy_in()
        b.expect(STOPPED)
        b.expect("soft reboot\r\n")
        b.expect_run("code.py", "spinning two\r\n")
        b.send(b"\x03")
        b.expect("KeyboardInterrupt")
        enter_repl_and_compute(b)
        # CTRL-C on an endless loop typed at the REPL as well.
        b.send(b"while True: pass\r")
        b.expect("... ")
        b.send(b"\r")
        b.expect("\r\n")
        time.sleep(0.5)  # lets the loop start before the interrupt
        b.send(b"\x03")
        b.expect("KeyboardInterrupt")
        b.expect(">>> ")
        b.send(b"1+2\r")
        b.expect("3\r\n")
        b.expect(">>> ")
    finally:
        b.power_off()


FILE_OPS = """\
import os
print('listing', sorted(os.listdir('/')))
try:
    with open('/data.bin', 'rb') as f:
        n = len(f.read())
    print('read', n)
except OSError as e:
    print('read OSError', e.errno)
"""


def test_garbage_over_the_fat(home):
    data = bytes(range(256)) * 64  # several clusters, so reading it follows the FAT chain
    b = Board(home, {"code.py": "print('before garbage')\n" + LOOP})
    host = Host(b)
    try:
        b.expect_run("code.py", "before garbage\r\n")
        host.copy_out()
        host.put("data.bin", data)
        host.put("code.py", FILE_OPS + LOOP)
        host.copy_in()
        b.expect(STOPPED)
        b.expect("code.py output:")
        b.expect("listing [")
        b.expect("read 16384\r\n")

        # Random bytes over every FAT copy of the partition, written while the code runs.
        host.copy_out()
        with open(host.image, "r+b") as f:
            f.seek(BLOCK)
            boot = f.read(BLOCK)
            bytes_per_sector = int.from_bytes(boot[11:13], "little")
            reserved = int.from_bytes(boot[14:16], "little")
            fats = boot[16]
            fat_sectors = int.from_bytes(boot[22:24], "little") or int.from_bytes(boot[36:40], "little")
            f.seek(BLOCK + reserved * bytes_per_sector)
            f.write(random.Random(1234).randbytes(fats * fat_sectors * bytes_per_sector))
        host.copy_in()
        b.expect(STOPPED)
        b.expect("soft reboot\r\n")
        # The code runs again on the damaged volume; file operations may fail but must not crash it.
        b.expect("code.py output:")
        b.expect("read OSError")
        b.send(b"\x03")
        b.expect("KeyboardInterrupt")
        enter_repl_and_compute(b)
        # The same failures at the REPL: an OSError each, and the prompt back.
        for line in (b"import os", b"len(os.listdir('/'))", b"open('/data.bin','rb').read()[-1]"):
            b.send(line + b"\r")
            b.expect(">>> ")
        b.send(b"open('/data.bin','rb').read()[-1]\r")
        b.expect("OSError")
        b.expect(">>> ")
        b.send(b"6*7\r")
        b.expect("42\r\n")
        b.expect(">>> ")

        # A freshly made FAT image written back by the host; CTRL-D leaves the REPL and its good code runs.
        size = os.path.getsize(host.image)
        fresh = os.path.join(home, "fresh.img")
        with open(fresh, "wb") as f:
            f.truncate(size - BLOCK)
        # Made with the geometry of the board's own volume, as a host reformatting the drive would.
        host.run("mkfs.fat", "-n", "ONDREL", "-S", str(bytes_per_sector), "-s", str(boot[13]), "-R",
                 str(reserved), "-f", str(fats), "-r", str(int.from_bytes(boot[17:19], "little")),
                 "-h", str(int.from_bytes(boot[28:32], "little")), "-M", str(boot[21]), fresh)
        good = os.path.join(home, "good.py")
        with open(good, "w") as f:
            f.write("print('good drive again')\n")
        host.run("mcopy", "-i", fresh, good, "::code.py")
        with open(fresh, "rb") as src, open(host.image, "r+b") as dst:
            dst.seek(BLOCK)
            dst.write(src.read())
        host.copy_in()
        b.send(b"\x04")
        b.expect("soft reboot\r\n")
        b.expect_run("code.py", "good drive again\r\n")
        enter_repl_and_compute(b)
    finally:
        b.power_off()


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "bad input"))
