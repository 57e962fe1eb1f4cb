#!/usr/bin/env python3
"""Runs Python programs on the simulated board and compares their output with the expected output.

Each test is tests/py/<area>/<name>.py with <name>.py.exp beside it, holding the program's console
output exactly as `ondrel run` prints it ("\n" line ends, the status line left out). A first line
`# exit: N` in the program sets the expected exit status (default 0).

Most programs run the way a host tool runs scripts: a few boards are powered up once each, and every
program goes to one of them through the raw REPL (raw paste with its flow control), followed by an empty
script that soft-reboots the board into a fresh raw REPL, so no state passes from one program to the
next. A program runs on a board of its own, as the drive's code.py through `ondrel run`, when the raw
REPL would show it differently: it expects an exit status or a traceback naming the code file, or it
uses the drive, the import path or the board's run state (see `needs_own_board`).
"""
import argparse
import concurrent.futures
import difflib
import os
import pathlib
import queue
import re
import select
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "board"))
from pty_console import boot_on_pty  # noqa: E402

# Areas whose programs use the drive, the import path or the supervisor's run state.
OWN_BOARD_AREAS = {"files", "os", "storage", "imports", "supervisor", "usb_cdc"}
OWN_BOARD_WORDS = re.compile(r"\bopen\(|__file__|\bstdin\b|\bstorage\b|\bsupervisor\b|\bimport os\b")
RAW_BANNER = b"raw REPL; CTRL-B to exit\r\n>"
TITLE = re.compile(rb"\x1b\][^\x1b]*\x1b\\")  # status-line titles


def expected_exit(source: str) -> int:
    m = re.match(r"#\s*exit:\s*(\d+)", source)
    return int(m.group(1)) if m else 0


def needs_own_board(program: pathlib.Path, source: str, expected: bytes) -> bool:
    return (program.parent.name in OWN_BOARD_AREAS or expected_exit(source) != 0 or b"code.py" in expected
            or OWN_BOARD_WORDS.search(source) is not None)


def console_text(raw: bytes) -> bytes:
    """The console bytes as `ondrel run` shows them: no status-line titles, "\n" line ends."""
    return TITLE.sub(b"", raw).replace(b"\r\n", b"\n")


def compare(program, expected, got, status, want_status, stderr=b""):
    problems = []
    if expected is None:
        problems.append(f"missing {program.name}.exp")
    elif got != expected:
        diff = difflib.unified_diff(expected.decode(errors="replace").splitlines(True),
                                    got.decode(errors="replace").splitlines(True), "expected", "got")
        problems.append("output differs:\n" + "".join(diff))
    if status != want_status:
        problems.append(f"exit status {status}, expected {want_status}; stderr:\n{stderr.decode(errors='replace')}")
    return not problems, "\n".join(problems)


class BoardGone(Exception):
    pass


class RawReplBoard:
    """One board powered up with its console on a pty, kept in its raw REPL."""

    def __init__(self, ondrel: str, timeout: float):
        self.timeout = timeout
        self.home = tempfile.TemporaryDirectory(prefix="ondrel-tests-")
        home = self.home.name
        try:
            self.proc, self.fd = boot_on_pty(ondrel, home, ["--flash", os.path.join(home, "flash.img"), "--log",
                                                            os.path.join(home, "diag.log"), "--drive-socket",
                                                            os.path.join(home, "drive.sock")])
        except RuntimeError as e:
            raise BoardGone(str(e)) from e
        self.pending = b""
        # The first code run (the fresh drive's starter code.py), the wait, the friendly REPL, the raw REPL.
        self.expect(b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n")
        os.write(self.fd, b"\r")
        self.expect(b">>> ")
        os.write(self.fd, b"\x01")
        self.expect(RAW_BANNER)

    def expect(self, marker: bytes, limit: float = None) -> bytes:
        """Reads until `marker`; answers what came before it."""
        deadline = time.monotonic() + (limit or self.timeout)
        while marker not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"no {marker!r} from the board; last output {self.pending[-200:]!r}")
            ready, _, _ = select.select([self.fd], [], [], left)
            if not ready:
                continue
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                raise BoardGone(f"the board went away; last output {self.pending[-200:]!r}")
            self.pending += chunk
        before, _, self.pending = self.pending.partition(marker)
        return before

    def run(self, source: bytes):
        """Runs one program through raw paste; answers (output, error text)."""
        os.write(self.fd, b"\x05A\x01")
        self.expect(b"R\x01")
        while len(self.pending) < 2:
            self.pending += os.read(self.fd, 4096)
        window = self.pending[0] | self.pending[1] << 8
        self.pending = self.pending[2:]
        self.expect(b"\x01")
        credit = window
        data = source
        while data:
            if credit == 0:
                self.expect(b"\x01")
                credit = window
            chunk, data = data[:credit], data[credit:]
            os.write(self.fd, chunk)
            credit -= len(chunk)
        if credit == 0:  # the end-of-input byte too waits for room, so it is never beyond the window
            self.expect(b"\x01")
        os.write(self.fd, b"\x04")
        self.expect(b"\x04")  # window grants still owed come first, then the end of input
        out = self.expect(b"\x04")
        err = self.expect(b"\x04")
        self.expect(b">")
        return out, err

    def soft_reboot(self):
        os.write(self.fd, b"\x04")
        self.expect(b"soft reboot\r\n")
        self.expect(RAW_BANNER)

    def power_off(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        os.close(self.fd)
        self.home.cleanup()


def run_on_own_board(ondrel, program, expected, source, timeout):
    with tempfile.TemporaryDirectory(prefix="ondrel-test-") as home:
        try:
            proc = subprocess.run([ondrel, "run", str(program)], stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=timeout, env=dict(os.environ, ONDREL_HOME=home))
        except subprocess.TimeoutExpired:
            return False, "timed out"
    return compare(program, expected, proc.stdout, proc.returncode, expected_exit(source), proc.stderr)


def raw_repl_worker(ondrel, timeout, work, results):
    """Takes programs from `work` and runs them one after another on one board; powers up a new board
    when one goes away or stops answering."""
    board = None
    while True:
        try:
            program, expected, source = work.get_nowait()
        except queue.Empty:
            break
        try:
            if board is None:
                board = RawReplBoard(ondrel, timeout)
            out, err = board.run(source.encode())
            got = console_text(out)
            if err:
                got += b"[error text]\n" + console_text(err)
            results.append((program, *compare(program, expected, got, 1 if err else 0, 0)))
            board.soft_reboot()
        except (BoardGone, TimeoutError, OSError) as e:
            results.append((program, False, f"{type(e).__name__}: {e}"))
            if board is not None:
                board.power_off()
                board = None
    if board is not None:
        board.power_off()


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--ondrel", required=True)
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--boards", type=int, default=min(8, os.cpu_count() or 2),
                    help="boards that run programs through the raw REPL")
    # A board of its own spends most of a short run asleep (the safe-mode window, the wait before
    # boot_out.txt), so several such boards share a core.
    ap.add_argument("--jobs", type=int, default=4 * (os.cpu_count() or 2))
    ap.add_argument("paths", nargs="*", default=["tests/py"])
    args = ap.parse_args()
    programs = []
    for p in map(pathlib.Path, args.paths):
        programs += sorted(p.rglob("*.py")) if p.is_dir() else [p]
    if not programs:
        print("no programs to run")
        return 0

    shared = queue.Queue()
    own = []
    for program in programs:
        exp_path = program.with_name(program.name + ".exp")
        expected = exp_path.read_bytes() if exp_path.exists() else None
        source = program.read_text(encoding="utf-8", errors="replace")
        if needs_own_board(program, source, expected or b""):
            own.append((program, expected, source))
        else:
            shared.put((program, expected, source))

    results = []
    started = time.monotonic()
    workers = [threading.Thread(target=raw_repl_worker, args=(args.ondrel, args.timeout, shared, results))
               for _ in range(max(1, min(args.boards, shared.qsize())))]
    for w in workers:
        w.start()
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for item, (ok, detail) in zip(own, pool.map(lambda t: run_on_own_board(args.ondrel, *t, args.timeout), own)):
            results.append((item[0], ok, detail))
    for w in workers:
        w.join()

    failed = 0
    for program, ok, detail in sorted(results):
        if not ok:
            failed += 1
            print(f"FAIL {program}\n{detail}\n")
    print(f"programs: {len(results) - failed} passed, {failed} failed ({len(programs) - len(own)} through the raw "
          f"REPL of {len(workers)} boards, {len(own)} on boards of their own; {time.monotonic() - started:.1f} s)")
    return 1 if failed or len(results) != len(programs) else 0


if __name__ == "__main__":
    sys.exit(main())
