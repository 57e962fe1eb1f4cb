#!/usr/bin/env python3
"""The main cycle end to end: `ondrel boot --pty` on a flash image prepared with `ondrel drive`.

Checks which code file runs, the prompt after a run, CTRL-D and other keys in the wait, the REPL and
"soft reboot", sys.exit, the run status after an exception, boot.py's capture into boot_out.txt with its
length cap, auto-reload after a host write through the drive's NBD export, and the yellow blinking of the
start-up window in the diagnostic log.
"""
import os
import re
import signal
import socket
import struct
import subprocess
import sys

import pexpect
import pexpect.fdpexpect

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_console import boot_on_pty  # noqa: E402
from side_by_side import run_tests  # noqa: E402

ONDREL = sys.argv[1]
PROMPT = "Press any key to enter the REPL. Use CTRL-D to reload.\r\n"
TIMEOUT = 20
TITLE = r"(?:\x1b\][^\x1b]*\x1b\\)*"  # status-line titles


class Board:
    """A board powered up on its own flash image, with its console on a pty."""

    def __init__(self, home, files, dirs=(), boot_args=()):
        self.home = home
        self.image = os.path.join(home, "flash.img")
        self.log = os.path.join(home, "diag.log")
        self.sock = os.path.join(home, "drive.sock")
        if not os.path.exists(self.image):
            self.drive("mkfs")
        for d in dirs:
            self.drive("mkdir", d)
        for name, text in files.items():
            host = os.path.join(home, "put.tmp")
            with open(host, "w") as f:
                f.write(text)
            self.drive("put", host, "/" + name)
        self.proc, self.fd = boot_on_pty(
            ONDREL, home, ["--flash", self.image, "--log", self.log, "--drive-socket", self.sock, *boot_args])
        self.console = pexpect.fdpexpect.fdspawn(self.fd, timeout=TIMEOUT, encoding="utf-8",
                                                 codec_errors="replace")

    def drive(self, *args):
        subprocess.run([ONDREL, "drive", "--flash", self.image, *args], check=True,
                       stdout=subprocess.DEVNULL, env=dict(os.environ, ONDREL_HOME=self.home))

    def expect(self, text):
        self.console.expect_exact(text)
        return self.console.before

    def expect_run(self, name, output, after=""):
        """The "<name> output:" line, the program's output and what follows it; the status-line titles
        sent around the run may come between them."""
        self.console.expect(re.escape(name + " output:\r\n") + TITLE + re.escape(output) + TITLE +
                            re.escape(after))

    def send(self, data):
        os.write(self.fd, data)

    def power_off(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(timeout=TIMEOUT)
        os.close(self.fd)

    def host_write(self):
        """Writes the drive's last block back unchanged and flushes, as a USB host saving a file would."""
        s = socket.socket(socket.AF_UNIX)
        s.connect(self.sock)

        def recv(n):
            data = b""
            while len(data) < n:
                chunk = s.recv(n - len(data))
                if not chunk:
                    raise RuntimeError("NBD connection closed")
                data += chunk
            return data

        magic, opt_magic, _flags = struct.unpack(">8s8sH", recv(18))
        assert magic == b"NBDMAGIC" and opt_magic == b"IHAVEOPT"
        s.sendall(struct.pack(">I", 3))  # fixed newstyle, no zeroes
        s.sendall(struct.pack(">8sII", b"IHAVEOPT", 1, 0))  # export name ""
        size, _tflags = struct.unpack(">QH", recv(10))

        def request(kind, handle, offset, length, data=b""):
            s.sendall(struct.pack(">IHHQQI", 0x25609513, 0, kind, handle, offset, length) + data)
            magic, error, got = struct.unpack(">IIQ", recv(16))
            assert magic == 0x67446698 and error == 0 and got == handle, (magic, error)
            return recv(length) if kind == 0 else b""

        block = request(0, 1, size - 512, 512)
        request(1, 2, size - 512, 512, block)
        request(3, 3, 0, 0)
        s.sendall(struct.pack(">IHHQQI", 0x25609513, 0, 2, 4, 0, 0))
        s.close()


def test_wait_keys_repl_and_soft_reboot(home):
    b = Board(home, {"code.py": "print('hello from code')\n"})
    try:
        b.expect_run("code.py", "hello from code\r\n")
        b.expect("\r\nCode done running.\r\n")
        b.expect("Auto-reload is on. Simply save files over USB to run them or enter REPL to disable.\r\n")
        b.expect(PROMPT)
        b.send(b"\x04")  # CTRL-D reruns the code
        b.expect("soft reboot\r\n")
        b.expect_run("code.py", "hello from code\r\n")
        b.expect(PROMPT)
        b.send(b"x")  # any other key enters the REPL
        b.expect(">>> ")
        b.send(b"6*7\r")
        b.expect("42\r\n")
        b.expect(">>> ")
        b.send(b"\x04")  # CTRL-D in the REPL: soft reboot and the code again
        b.expect("soft reboot\r\n")
        b.expect_run("code.py", "hello from code\r\n")
        b.expect(PROMPT)
    finally:
        b.power_off()


def test_code_txt_comes_first(home):
    b = Board(home, {"code.py": "print('py')\n", "code.txt": "print('txt')\n", "main.py": "print('main')\n"})
    try:
        b.expect_run("code.txt", "txt\r\n")
        b.expect(PROMPT)
    finally:
        b.power_off()


def test_directory_skipped_and_double_extension_warned(home):
    b = Board(home, {"code.py.py": "print('doubled')\n"}, dirs=["/code.py"])
    try:
        b.expect_run("code.py.py", "doubled\r\n", "WARNING: Your code filename has two extensions\r\n")
        b.expect("\r\nCode done running.\r\n")
        b.expect(PROMPT)
    finally:
        b.power_off()


def test_sys_exit_goes_to_the_repl_without_the_prompt(home):
    b = Board(home, {"code.py": "import sys\nprint('bye')\nsys.exit(3)\n"})
    try:
        b.expect_run("code.py", "bye\r\n")
        b.expect("\r\nCode done running.\r\n")
        between = b.expect(">>> ")
        assert "Press any key" not in between, between
    finally:
        b.power_off()


def test_status_after_an_exception(home):
    source = "a = 1\nb = 2\nc = 3\nd = 4\ne = 5\nf = 6\nx = 1 / 0\n"
    b = Board(home, {"code.py": source})
    try:
        b.expect("ZeroDivisionError: division by zero\r\n")
        b.expect("7@code.py ZeroDivisionError")
        b.expect(PROMPT)
    finally:
        b.power_off()


def test_boot_output_is_captured_and_capped(home):
    b = Board(home, {"boot.py": "print('booted')\n", "code.py": "pass\n"})
    try:
        b.expect(PROMPT)
    finally:
        b.power_off()
    out = subprocess.run([ONDREL, "drive", "--flash", b.image, "get", "/boot_out.txt", "-"], check=True,
                         capture_output=True).stdout
    assert out.startswith(b"Quenmark Ondrel "), out
    assert b"\r\nBoard ID:nordic_nrf5340dk\r\nUID:" in out, out
    assert out.endswith(b"boot.py output:\r\nbooted\r\n"), out

    long = Board(home, {"boot.py": "for i in range(40):\n    print('line %02d of boot output' % i)\n"})
    try:
        long.expect(PROMPT)
    finally:
        long.power_off()
    out = subprocess.run([ONDREL, "drive", "--flash", b.image, "get", "/boot_out.txt", "-"], check=True,
                         capture_output=True).stdout
    assert len(out) == 512, len(out)
    assert out.endswith(b"[truncated due to length]\n"), out[-40:]


def test_host_write_stops_the_code_and_reruns_it(home):
    b = Board(home, {"code.py": "print('looping')\nwhile True:\n    pass\n"})
    try:
        b.expect_run("code.py", "looping\r\n")
        b.host_write()
        b.expect("\r\nCode stopped by auto-reload. Reloading soon.\r\n")
        b.expect("soft reboot\r\n")
        b.expect_run("code.py", "looping\r\n")
    finally:
        b.power_off()


def test_start_up_window_blinks_yellow(home):
    b = Board(home, {"code.py": "pass\n"})
    try:
        b.expect(PROMPT)
    finally:
        b.power_off()
    with open(b.log, errors="replace") as f:
        log = f.read()
    # The light is lit when P0_28 is low; the window comes before the USB device.
    window = log.split("Initializing USB")[0]
    lit = window.count("gpio: P0_28 low")
    assert 4 <= lit <= 5, (lit, window[-2000:])


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "main cycle"))
