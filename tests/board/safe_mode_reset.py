#!/usr/bin/env python3
"""A fault that resets the board into safe mode, end to end: a board whose RAM is too small for the
interpreter's heap (`ondrel boot --arena`) cannot start a run. Outside safe mode it restarts, and since this
board keeps no word across a reset the reason is lost: it starts again normally, and again fails. Inside
safe mode (the flash failing at power-up as well) the second fault is not retried: "Already in safe mode"
with both reasons goes to the diagnostic log and the board halts.

Usage: safe_mode_reset.py <ondrel>   (needs pexpect)
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_cycle import ONDREL  # noqa: E402
from side_by_side import run_tests  # noqa: E402

TOO_SMALL = "10240"  # bytes: the board starts up, but the heap of a run does not fit
STARTED = "Skipping region because"  # the port's first line at every start


def boot(home, *extra):
    image = os.path.join(home, "flash.img")
    log = os.path.join(home, "diag.log")
    subprocess.run([ONDREL, "drive", "--flash", image, "mkfs"], check=True, stdout=subprocess.DEVNULL)
    proc = subprocess.Popen([ONDREL, "boot", "--pty", "--flash", image, "--log", log, "--drive-socket",
                             os.path.join(home, "drive.sock"), "--arena", TOO_SMALL, *extra],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return proc, log


def read_log(log):
    try:
        with open(log, errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def wait_for(log, test, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        text = read_log(log)
        if test(text):
            return text
        time.sleep(0.1)
    raise AssertionError(f"not seen in the diagnostic log:\n{read_log(log)[-1500:]}")


def stop(proc):
    proc.terminate()
    proc.wait(timeout=20)


def test_outside_safe_mode_the_board_restarts(home):
    proc, log = boot(home)
    try:
        text = wait_for(log, lambda t: t.count(STARTED) >= 3)
        assert proc.poll() is None, "the board stopped instead of restarting"
        # Had the reason survived, the second start would be in safe mode and its fault would halt it.
        assert "Already in safe mode" not in text, text[-1500:]
    finally:
        stop(proc)


def test_inside_safe_mode_the_board_halts(home):
    proc, log = boot(home, "--flash-fault", "read")
    try:
        text = wait_for(log, lambda t: "Already in safe mode" in t)
        # SAFE_MODE_NO_HEAP (9) while in SAFE_MODE_NO_ONDREL (8).
        assert re.search(r"Already in safe mode\r?\nReason: 9\r?\nCurrent safe mode: 8\r?\n", text), text[-800:]
        time.sleep(1.5)  # longer than a start-up window: a restart would have shown by now
        assert read_log(log).count(STARTED) == 1, read_log(log)[-1500:]
        assert proc.poll() is None, "the board powered off instead of halting"
    finally:
        stop(proc)


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "reset into safe mode"))
