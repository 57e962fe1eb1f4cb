#!/usr/bin/env python3
"""The next-code request end to end: `supervisor.set_next_code_file` in one run decides what the following
runs execute: once without a sticky option, again after every success with `sticky_on_success`, in its
working directory when one is given, and straight away after a success with `reload_on_success`.

Usage: next_code.py <ondrel>
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_cycle import PROMPT, Board  # noqa: E402
from side_by_side import run_tests  # noqa: E402

# code.py asks for other.py only on the run after power-up, so later runs show whether the request lasted.
CODE = ("import supervisor\nprint('code', supervisor.runtime.run_reason)\n"
        "if supervisor.runtime.run_reason == supervisor.RunReason.STARTUP:\n"
        "    supervisor.set_next_code_file({args})\n"
        "    supervisor.reload()\n")
OTHER = "import os, supervisor\nprint('other in', os.getcwd(), supervisor.runtime.run_reason)\n"


def test_request_is_used_once(home):
    b = Board(home, {"code.py": CODE.format(args="'other.py'"), "other.py": OTHER})
    try:
        b.expect_run("code.py", "code supervisor.RunReason.STARTUP\r\n")
        b.expect("\r\nCode done running.\r\n")
        b.expect("soft reboot\r\n")  # supervisor.reload(): no wait, no REPL
        b.expect_run("other.py", "other in / supervisor.RunReason.SUPERVISOR_RELOAD\r\n")
        b.expect(PROMPT)
        b.send(b"\x04")
        b.expect("soft reboot\r\n")
        b.expect_run("code.py", "code supervisor.RunReason.REPL_RELOAD\r\n")
        b.expect(PROMPT)
    finally:
        b.power_off()


def test_sticky_on_success_with_working_directory(home):
    b = Board(home, {"code.py": CODE.format(args="'/sub/inner.py', working_directory='/sub', sticky_on_success=True"),
                     "sub/inner.py": OTHER}, dirs=["/sub"])
    try:
        b.expect_run("code.py", "code supervisor.RunReason.STARTUP\r\n")
        b.expect("soft reboot\r\n")
        b.expect_run("/sub/inner.py", "other in /sub supervisor.RunReason.SUPERVISOR_RELOAD\r\n")
        b.expect(PROMPT)
        for _ in range(2):  # kept after each successful run
            b.send(b"\x04")
            b.expect("soft reboot\r\n")
            b.expect_run("/sub/inner.py", "other in /sub supervisor.RunReason.REPL_RELOAD\r\n")
            b.expect(PROMPT)
    finally:
        b.power_off()


def test_reload_on_success_runs_again_at_once(home):
    b = Board(home, {"code.py": CODE.format(args="'other.py', reload_on_success=True"), "other.py": OTHER})
    try:
        b.expect_run("code.py", "code supervisor.RunReason.STARTUP\r\n")
        b.expect("soft reboot\r\n")
        b.expect_run("other.py", "other in / supervisor.RunReason.SUPERVISOR_RELOAD\r\n")
        # The success of that run reloads at once: no wait and no prompt before code.py runs again.
        between = b.expect("soft reboot\r\n")
        assert "Press any key" not in between, between
        b.expect_run("code.py", "code ")
        b.expect(PROMPT)
    finally:
        b.power_off()


def test_missing_next_file_falls_back(home):
    # boot.py gives the drive to Python, so code.py can remove the file it asked for before the next run.
    code = ("import os, supervisor\nprint('code')\nif supervisor.runtime.run_reason == supervisor.RunReason.STARTUP:\n"
            "    supervisor.set_next_code_file('gone.py')\n    os.remove('gone.py')\n    supervisor.reload()\n")
    b = Board(home, {"boot.py": "import storage\nstorage.remount('/', readonly=False)\n", "code.py": code,
                     "gone.py": "print('should not run')\n"})
    try:
        b.expect_run("code.py", "code\r\n")
        b.expect("soft reboot\r\n")
        b.expect("gone.py not found.\r\n")
        b.expect_run("code.py", "code\r\n")
        b.expect(PROMPT)
    finally:
        b.power_off()


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "next-code request"))
