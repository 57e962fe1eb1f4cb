#!/usr/bin/env python3
"""Start-up and reaction times of a booted board, as a user at the console and a host saving files see them.

- power-up to code.py's first line: from starting `ondrel boot --pty` on a fresh flash image holding code.py
  to that line on the console; the one-second start-up window in which a reset asks for safe mode is shown
  apart (measured from the diagnostic log: its first status-light blink to the flash start-up after it).
  A fresh drive also waits 1 s before it writes boot_out.txt; a second power-up of the same flash finds
  boot_out.txt current and is shown beside it.
- host save to output: from the end of an `nbdcopy` write of a changed code.py to the new code's first line,
  and the same less the 750 ms the board waits for the host to be quiet.
- REPL round trip: one line ("1+1") sent at the ">>> " prompt to its result and the next prompt; the
  reference is host CPython's interactive prompt on a pty.

Every figure is the median of several runs, on the board's own 350568-byte arena.
Usage: run.py --ondrel <build>/sim/host/ondrel [--runs N]
"""
import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import pexpect

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent / "tests" / "board"))


def log_times(path, marks, stop):
    """Polls the diagnostic log and notes when each mark first appears in it."""
    seen = {}
    while not stop.is_set() and len(seen) < len(marks):
        try:
            with open(path, errors="replace") as f:
                text = f.read()
        except FileNotFoundError:
            text = ""
        now = time.monotonic()
        for m in marks:
            if m not in seen and m in text:
                seen[m] = now
        time.sleep(0.002)
    return seen


def power_up(board_mod, runs):
    first_lines, windows, again = [], [], []
    for _ in range(runs):
        with tempfile.TemporaryDirectory(prefix="ondrel-bench-") as home:
            image = os.path.join(home, "flash.img")
            subprocess.run([board_mod.ONDREL, "drive", "--flash", image, "mkfs"], check=True,
                           stdout=subprocess.DEVNULL, env=dict(os.environ, ONDREL_HOME=home))
            host = os.path.join(home, "code.py")
            with open(host, "w") as f:
                f.write("print('first line')\n")
            subprocess.run([board_mod.ONDREL, "drive", "--flash", image, "put", host, "/code.py"], check=True,
                           stdout=subprocess.DEVNULL, env=dict(os.environ, ONDREL_HOME=home))
            stop = threading.Event()
            result = {}
            marks = ("gpio: P0_28 low", "hello from flash init")
            watcher = threading.Thread(target=lambda: result.update(log_times(
                os.path.join(home, "diag.log"), marks, stop)))
            watcher.start()
            start = time.monotonic()
            b = board_mod.Board(home, {})
            try:
                b.expect("first line\r\n")
                first_lines.append(time.monotonic() - start)
            finally:
                stop.set()
                watcher.join()
                b.power_off()
            if len(result) == len(marks):
                windows.append(result[marks[1]] - result[marks[0]])
            # The same flash again: boot_out.txt is current now and is not rewritten.
            start = time.monotonic()
            b = board_mod.Board(home, {})
            try:
                b.expect("first line\r\n")
                again.append(time.monotonic() - start)
            finally:
                b.power_off()
    return first_lines, windows, again


def host_save(board_mod, runs):
    from drive_host import Host
    times = []
    with tempfile.TemporaryDirectory(prefix="ondrel-bench-") as home:
        b = board_mod.Board(home, {"code.py": "print('run', 0)\n"})
        host = Host(b)
        try:
            b.expect(board_mod.PROMPT)
            for i in range(1, runs + 1):
                host.copy_out()
                host.put("code.py", "print('run', %d)\n" % i)
                host.copy_in()
                written = time.monotonic()
                b.expect("run %d\r\n" % i)
                times.append(time.monotonic() - written)
                b.expect(board_mod.PROMPT)
        finally:
            b.power_off()
    return times


def round_trips(send, expect, count):
    times = []
    for i in range(count):
        start = time.monotonic()
        send(b"%d+1\r" % i)
        expect("%d\r\n>>> " % (i + 1))
        times.append(time.monotonic() - start)
    return times


def repl_round_trip(board_mod, count):
    with tempfile.TemporaryDirectory(prefix="ondrel-bench-") as home:
        b = board_mod.Board(home, {"code.py": "pass\n"})
        try:
            b.expect(board_mod.PROMPT)
            b.send(b"\r")
            b.expect(">>> ")
            return round_trips(b.send, b.expect, count)
        finally:
            b.power_off()


def cpython_round_trip(count):
    child = pexpect.spawn(sys.executable, ["-q", "-i", "-u"], env=dict(os.environ, PYTHON_BASIC_REPL="1",
                          TERM="dumb", PYTHONSTARTUP=""), timeout=20)
    child.delaybeforesend = None
    try:
        child.expect_exact(">>> ")
        return round_trips(child.send, lambda text: child.expect_exact(text.encode()), count)
    finally:
        child.close(force=True)


def ms(values):
    return "%7.1f ms (median of %d; min %.1f, max %.1f)" % (
        statistics.median(values) * 1000, len(values), min(values) * 1000, max(values) * 1000)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ondrel", required=True)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    sys.argv = [sys.argv[0], args.ondrel]
    import main_cycle as board_mod
    print("arena: the board's 350568 bytes")
    first, windows, again = power_up(board_mod, args.runs)
    print("power-up to code.py's first line, fresh drive (boot_out.txt written after its 1 s wait):")
    print("                                  ", ms(first))
    if windows:
        print("  of which the start-up window:   ", ms(windows), "(nominal 1000 ms)")
        print("  without the window:             ", ms([f - w for f, w in zip(first, windows)]))
    print("power-up, boot_out.txt current:  ", ms(again))
    if windows:
        print("  without the window:             ", ms([a - statistics.median(windows) for a in again]))
    saves = host_save(board_mod, args.runs)
    print("host save (nbdcopy) to output:   ", ms(saves))
    print("  less the 750 ms quiet time:     ", ms([s - 0.75 for s in saves]))
    print("REPL round trip for one line:    ", ms(repl_round_trip(board_mod, 50)))
    print("  reference, host CPython's REPL: ", ms(cpython_round_trip(50)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
