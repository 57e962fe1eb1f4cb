#!/usr/bin/env python3
"""Safe mode at start when the flash fails at power-up (`ondrel boot --flash-fault`): the drive can be
neither mounted nor created, so the board runs in safe mode SAFE_MODE_NO_ONDREL. It runs no code file,
says why on the console, keeps the REPL, and offers the USB host no medium. Cases: reads failing on a
formatted image, and on a blank image a failing program and a power cut while it is being formatted.
The formatted image is unchanged afterwards and a board without the fault runs its code again.

Usage: flash_fault.py <ondrel>   (needs pexpect)
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_cycle import ONDREL, PROMPT, Board  # noqa: E402
from side_by_side import run_tests  # noqa: E402

SAFE_MODE_WAIT = ("Auto-reload is off.\r\n"
                  "Running in safe mode! Not running saved code.\r\n"
                  "\r\nYou are in safe mode because:\r\n"
                  "ONDREL drive could not be found or created.\r\n"
                  "Press reset to exit safe mode.\r\n"
                  "\r\n" + PROMPT)

CODE = {"code.py": "print('code ran')\n", "boot.py": "print('boot ran')\n"}


def expect_safe_mode(b):
    before = b.expect(SAFE_MODE_WAIT)
    assert "code.py output:" not in before and "code ran" not in before, before


def test_reads_failing_on_a_formatted_image(home):
    b = Board(home, CODE)
    try:
        b.expect_run("code.py", "code ran\r\n")
        b.expect(PROMPT)
    finally:
        b.power_off()
    with open(b.image, "rb") as f:
        contents = f.read()
    b = Board(home, {}, boot_args=["--flash-fault", "read"])
    try:
        expect_safe_mode(b)
        b.send(b"x")  # the REPL stays available
        b.expect(">>> ")
        b.send(b"print(6 * 7)\r")
        b.expect("42\r\n")
        b.expect(">>> ")
        proc = subprocess.run([ONDREL, "drive", "--socket", b.sock, "ls"], capture_output=True, timeout=30)
        assert proc.returncode == 1 and b"no medium in the drive" in proc.stderr, proc
    finally:
        b.power_off()
    with open(b.image, "rb") as f:
        assert f.read() == contents, "the image changed"
    out = subprocess.run([ONDREL, "drive", "--flash", b.image, "get", "/boot_out.txt", "-"], check=True,
                         capture_output=True).stdout
    assert out.endswith(b"boot.py output:\r\nboot ran\r\n"), out  # still the one of the good power-up

    b = Board(home, {})
    try:
        b.expect_run("code.py", "code ran\r\n")
    finally:
        b.power_off()


def blank_image_with_fault(home, fault):
    open(os.path.join(home, "flash.img"), "wb").close()  # an empty file: the chip comes up blank
    b = Board(home, {}, boot_args=["--flash-fault", fault])
    try:
        expect_safe_mode(b)
    finally:
        b.power_off()


def test_program_failing_while_formatting(home):
    blank_image_with_fault(home, "write")


def test_power_cut_while_formatting(home):
    blank_image_with_fault(home, "cut:3")


def test_bad_fault_switches(home):
    for bad in ["read:0", "write:", "erase", "cut:x"]:
        proc = subprocess.run([ONDREL, "boot", "--flash", os.path.join(home, "f.img"), "--flash-fault", bad],
                              capture_output=True, timeout=30, stdin=subprocess.DEVNULL)
        assert proc.returncode == 2 and b"--flash-fault takes" in proc.stderr, (bad, proc)


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "flash faults at power-up"))
