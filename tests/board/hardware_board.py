"""A board run with devices wired to it, for the hardware tests: `ondrel run` of a program with a wiring
file and a control socket, powered up once the test has connected (so it can subscribe to events
first). The test reads the program's output line by line and lets the program go on at the points it
waits for by driving a step pin (P1_01, board.D1) from outside: the program's step(n) waits until the pin
reads n % 2, so the test can act on the devices while the program waits.
"""
import os
import select
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from ondrel_control import ControlClient, ControlError  # noqa: E402,F401

TICKS_PER_SECOND = 32768
STEP_PIN = "P1_01"

# Put in front of every program: step(n) waits for the test's n-th go-ahead.
PROGRAM_PRELUDE = """
import board as _board, digitalio as _digitalio, time as _time
_step_pin = _digitalio.DigitalInOut(_board.D1)
def step(n):
    while _step_pin.value != n % 2:
        _time.sleep(0.002)
"""


class WiredRun:
    def __init__(self, ondrel, program, wiring, extra_args=()):
        self.dir = tempfile.TemporaryDirectory(prefix="ondrel-hw-")
        home = self.dir.name
        prog = os.path.join(home, "prog.py")
        with open(prog, "w") as f:
            f.write(PROGRAM_PRELUDE + program)
        wiring_path = os.path.join(home, "wiring.toml")
        with open(wiring_path, "w") as f:
            f.write(wiring)
        sock = os.path.join(home, "control.sock")
        self.proc = subprocess.Popen(
            [ondrel, "run", prog, "--wiring", wiring_path, "--control", sock, "--wait-control", *extra_args],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=dict(os.environ, ONDREL_HOME=home))
        # A board that refuses its wiring or fails at power-up ends without serving the socket.
        deadline = time.monotonic() + 30
        while not os.path.exists(sock) and self.proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.02)
        if self.proc.poll() is not None:
            raise RuntimeError("the board ended before serving its control socket (status %d): %s"
                               % (self.proc.returncode, self.proc.stderr.read().decode(errors="replace")))
        self.control = ControlClient(sock, connect_timeout=30)
        self.output = []
        self._pending = b""

    def line(self, timeout=30.0):
        """The program's next output line (without its line end); fails after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while b"\n" not in self._pending:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no output from the program; so far: %r" % self.output)
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if not ready:
                continue
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                raise EOFError("the program ended; output: %r; stderr: %r" % (self.output,
                                                                               self.proc.stderr.read()))
            self._pending += chunk
        text, self._pending = self._pending.split(b"\n", 1)
        text = text.decode()
        self.output.append(text)
        return text

    def expect(self, prefix, timeout=30.0):
        """Skips output lines until one starts with `prefix`; answers the rest of that line."""
        while True:
            text = self.line(timeout)
            if text.startswith(prefix):
                return text[len(prefix):].strip()

    def go(self, n, last=False):
        """Lets the program's step(n) return. After the `last` step the program ends and the board powers off,
        which may close the socket before the request's reply has come."""
        try:
            self.control.request("set_pin", pin=STEP_PIN, level=n % 2)
        except ConnectionError:
            if not last:
                raise

    def finish(self, timeout=60.0):
        """Waits for the program to end; answers its exit status and the rest of its output."""
        out, err = self.proc.communicate(timeout=timeout)
        rest = (self._pending + out).decode()
        self.control.close()
        self.dir.cleanup()
        return self.proc.returncode, rest, err.decode()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.dir.cleanup()


class Checks:
    """Collects failures so a test reports all of them."""

    def __init__(self):
        self.failures = []

    def check(self, ok, what):
        if not ok:
            self.failures.append(what)
            print("FAIL", what)

    def equal(self, got, want, what):
        self.check(got == want, "%s: got %r, want %r" % (what, got, want))

    def report(self, name):
        if self.failures:
            print("%s: %d failures" % (name, len(self.failures)))
            return 1
        print("%s: all checks passed" % name)
        return 0
