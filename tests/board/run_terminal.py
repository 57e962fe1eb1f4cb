#!/usr/bin/env python3
"""`ondrel run` in a terminal (a pty that is its controlling terminal) and signals from elsewhere.

In a terminal, CTRL-C reaches the program as a KeyboardInterrupt: its handler and finally blocks run and the
exit status is python3's (0 when handled, 130 when not); a line typed with Enter is what input() returns;
CTRL-] powers the board off with status 130. Each run leaves the terminal's mode as it found it. The
expected output and status come from python3 running the same program on a pty and sent the same keys
(its terminal echoes "^C", which is left out of the comparison, and its traceback, which differs in form,
is compared only in the name of its exception).

SIGINT or SIGTERM sent to `ondrel run` from elsewhere power the board off cleanly: the command ends at once
with 128 + the signal's number, its board process is gone, the terminal's mode is restored, and a file the
program wrote is in the kept flash image (read with mtools, checked with fsck.fat). While the run holds the
image, a second run on it is refused with the holder's pid.

Usage: run_terminal.py <ondrel>   (needs mtools and dosfstools)
"""
import fcntl
import os
import re
import select
import signal
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from side_by_side import run_tests  # noqa: E402

ONDREL = sys.argv[1]
TIMEOUT = 30

HANDLED = '''\
print("running")
try:
    while True:
        pass
except KeyboardInterrupt:
    print("caught")
finally:
    print("finally ran")
print("after")
'''

UNHANDLED = '''\
def spin():
    while True:
        pass
print("running")
try:
    spin()
finally:
    print("finally ran")
'''

TYPED = '''\
print("running")
name = input("name? ")
print("hello", name)
'''

WRITER = '''\
with open("/made.txt", "w") as f:
    f.write("written before the signal\\n")
print("running")
while True:
    pass
'''


class Terminal:
    """A pty whose slave side is the controlling terminal of the command started on it."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.output = b""

    def start(self, argv, env=None):
        def take_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen(argv, stdin=self.slave, stdout=self.slave, stderr=self.slave,
                                     start_new_session=True, preexec_fn=take_terminal, env=env)

    def read_until(self, text, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while text not in self.output:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no {text!r} in {self.output!r}")
            if select.select([self.master], [], [], left)[0]:
                try:
                    self.output += os.read(self.master, 4096)
                except OSError:
                    raise AssertionError(f"terminal closed before {text!r}: {self.output!r}")

    def send(self, data):
        os.write(self.master, data)

    def finish(self):
        """Waits for the command; answers its exit status as a shell shows it (128 + N after signal N)."""
        rc = self.proc.wait(timeout=TIMEOUT)
        while select.select([self.master], [], [], 0.2)[0]:
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                break
            if not chunk:
                break
            self.output += chunk
        return 128 - rc if rc < 0 else rc

    def mode(self):
        return termios.tcgetattr(self.slave)

    def close(self):
        os.close(self.master)
        os.close(self.slave)


def program_text(output):
    """What a comparison looks at: "\\n" line ends, no "^C" echo, a traceback reduced to its last line."""
    text = output.replace(b"\r\n", b"\n").replace(b"^C", b"").decode(errors="replace")
    if "Traceback (most recent call last):" in text:
        head, tail = text.split("Traceback (most recent call last):", 1)
        # The board writes "KeyboardInterrupt: " where python3 writes "KeyboardInterrupt".
        text = head + "Traceback: " + tail.strip().splitlines()[-1].split(":")[0].strip() + "\n"
    return text


def run_on_terminal(argv, home, keys, ready=b"running"):
    """Runs argv on a fresh terminal, sends each of `keys` once `ready` shows; answers (status, text,
    mode before, mode after)."""
    term = Terminal()
    try:
        before = term.mode()
        term.start(argv, env=dict(os.environ, ONDREL_HOME=home))
        term.read_until(ready)
        time.sleep(0.3)
        for key in keys:
            term.send(key)
            time.sleep(0.2)
        rc = term.finish()
        return rc, program_text(term.output), before, term.mode()
    finally:
        term.close()


def write_program(home, source):
    path = os.path.join(home, "prog.py")
    with open(path, "w") as f:
        f.write(source)
    return path


def compare_with_python3(home, source, keys, ready=b"running"):
    prog = write_program(home, source)
    want = run_on_terminal([sys.executable, prog], home, keys, ready)
    got = run_on_terminal([ONDREL, "run", prog], home, keys, ready)
    assert got[:2] == want[:2], f"python3 gave {want[:2]!r}, ondrel run gave {got[:2]!r}"
    assert got[2] == got[3], f"terminal mode changed by the run:\nbefore {got[2]}\nafter  {got[3]}"


def test_ctrl_c_with_a_handler_and_finally(home):
    compare_with_python3(home, HANDLED, [b"\x03"])


def test_ctrl_c_unhandled_after_finally_exits_130(home):
    compare_with_python3(home, UNHANDLED, [b"\x03"])


def test_a_typed_line_is_what_input_returns(home):
    # Typed once the prompt shows: python3's terminal echoes keys as they come, the board as it reads them.
    compare_with_python3(home, TYPED, [b"Ada\r"], ready=b"name? ")


def test_ctrl_close_bracket_powers_off(home):
    # No python3 counterpart: the key that powers the board off ends the run as an interrupt would.
    rc, _, before, after = run_on_terminal([ONDREL, "run", write_program(home, HANDLED)], home, [b"\x1d"])
    assert rc == 130, rc
    assert before == after, (before, after)


def children_of(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def check_signal_powers_off(home, sig, on_terminal):
    image = os.path.join(home, "kept.img")
    argv = [ONDREL, "run", "--flash", image, write_program(home, WRITER)]
    env = dict(os.environ, ONDREL_HOME=home)
    term = Terminal() if on_terminal else None
    try:
        if term:
            before = term.mode()
            term.start(argv, env=env)
            term.read_until(b"running")
            proc = term.proc
        else:
            proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    env=env)
            out = b""
            while b"running" not in out:
                chunk = proc.stdout.read1(4096)
                assert chunk, out + proc.stderr.read()
                out += chunk
        board = children_of(proc.pid)
        assert board or not os.path.exists(f"/proc/{proc.pid}/task/{proc.pid}/children"), "no board process"
        # The image belongs to the running board.
        second = subprocess.run([ONDREL, "run", "--flash", image, write_program(home, "print(1)\n")],
                                capture_output=True, timeout=TIMEOUT, env=env, stdin=subprocess.DEVNULL)
        assert second.returncode != 0, second
        assert re.search(rb"the flash image .*kept\.img is in use by a running board \(pid %d\)" % proc.pid,
                         second.stderr), second.stderr
        started = time.monotonic()
        proc.send_signal(sig)
        rc = term.finish() if term else proc.wait(timeout=TIMEOUT)
        assert time.monotonic() - started < 5, "the run took more than 5 s to end after the signal"
        assert rc == 128 + sig, rc
        for pid in board:
            assert not os.path.exists(f"/proc/{pid}"), f"board process {pid} outlived the command"
        if term:
            assert term.mode() == before, "terminal mode not restored"
    finally:
        if term:
            term.close()
    made = subprocess.run(["mtype", "-i", image, "::made.txt"], capture_output=True, timeout=TIMEOUT)
    assert made.stdout == b"written before the signal\n", made
    fsck = subprocess.run(["fsck.fat", "-n", image], capture_output=True, timeout=TIMEOUT)
    assert fsck.returncode == 0, fsck.stdout + fsck.stderr


def test_sigterm_in_a_pipeline(home):
    check_signal_powers_off(home, signal.SIGTERM, on_terminal=False)


def test_sigint_in_a_pipeline(home):
    check_signal_powers_off(home, signal.SIGINT, on_terminal=False)


def test_sigterm_on_a_terminal(home):
    check_signal_powers_off(home, signal.SIGTERM, on_terminal=True)


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "ondrel run in a terminal"))
