#!/usr/bin/env python3
"""`ondrel run`'s virtual clock and the board process's life, end to end.

- Sleeps measured by the program itself come out whole, while the run takes far less host time than the sleeps add up to; with --real-time they take
  host time.
- Console input still arrives at once: a board that waits for input blocks on the host without spinning
  and sees the time it waited; a program that polls for input during a timeout sees the input in time.
- A killed `ondrel run` leaves no board process behind.
- --stats reports a peak RAM of the run that holds at least the program's list.

Usage: virtual_time.py <ondrel>
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

SLEEPS = '''\
import time
for d in (0.001, 0.25, 1.5, 7, 30, 60.125):
    t = time.monotonic_ns()
    time.sleep(d)
    ms = (time.monotonic_ns() - t + 500000) // 1000000
    print(d, round(d * 1000) <= ms < round(d * 1000) + 250)
t = time.monotonic()
time.sleep(2)
print(2 <= time.monotonic() - t < 2.25)
'''

WAITS_FOR_INPUT = '''\
import time
time.sleep(30)
t = time.monotonic_ns()
name = input()
print(name, round((time.monotonic_ns() - t) / 1e9, 1))
'''

# Waits up to 10 s for a key, looking every 0.1 s, as a program offering a choice does.
POLLS_FOR_INPUT = '''\
import supervisor, time
t = time.monotonic()
got = None
while time.monotonic() < t + 10:
    if supervisor.runtime.serial_bytes_available:
        got = input()
        break
    time.sleep(0.1)
print(got, round(time.monotonic() - t, 1))
'''

LIST = "L = [i for i in range({n})]\nprint(len(L))\n"
ARENA = 350568


def write(home, name, text):
    path = os.path.join(home, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def children_of(pid):
    kids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            kids.append(int(entry))
    return kids


def alive(pid):
    """True while `pid` exists and has not ended (a zombie has ended)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def check_sleeps(ondrel, home, env):
    prog = write(home, "sleeps.py", SLEEPS)
    # What python3 prints for the program too, after its 101 s. The deltas are compared in whole milliseconds:
    # the board's monotonic_ns counts 1/32768 s subticks in whole nanoseconds, so a delta may fall a few
    # hundred nanoseconds short of the exact one, and its floats are single precision.
    expected = "".join(f"{d} True\n" for d in (0.001, 0.25, 1.5, 7, 30, 60.125)) + "True\n"
    started = time.monotonic()
    # 101 s of sleeps: a run that kept real time would not end before the timeout.
    proc = subprocess.run([ondrel, "run", prog], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=40, env=env)
    host = time.monotonic() - started
    failures = []
    if proc.returncode != 0 or proc.stdout != expected:
        failures.append(f"sleeps: exit {proc.returncode}, expected {expected!r}, got {proc.stdout!r} {proc.stderr}")
    if host > 20:
        failures.append(f"sleeps: 101 s of board time took {host:.1f} s of host time")

    prog = write(home, "real.py", "import time\ntime.sleep(1.5)\nprint('slept')\n")
    started = time.monotonic()
    proc = subprocess.run([ondrel, "run", prog, "--real-time"], stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=60, env=env)
    host = time.monotonic() - started
    if proc.stdout != "slept\n" or host < 1.5:
        failures.append(f"--real-time: {proc.stdout!r} after {host:.2f} s of host time")
    return failures


def check_input_and_kill(ondrel, home, env):
    failures = []
    prog = write(home, "ask.py", WAITS_FOR_INPUT)
    proc = subprocess.Popen([ondrel, "run", prog], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env)
    try:
        time.sleep(0.5)
        boards = children_of(proc.pid)
        if len(boards) != 1:
            failures.append(f"input: expected one board process, found {boards}")
        else:
            before = cpu_seconds(boards[0])
            time.sleep(2)
            used = cpu_seconds(boards[0]) - before
            if used > 0.02:
                failures.append(f"input: a board waiting for input used {used:.2f} s of CPU in 2 s")
        out, err = proc.communicate(b"Ada\r", timeout=30)
        m = re.fullmatch(r"Ada\nAda (\d+\.\d)\n", out.decode())  # the console echoes the line typed
        # The 30 s sleep before input() cost nothing; the wait for the name is the host's 2.5 s.
        if m is None or not 2.0 <= float(m.group(1)) < 10:
            failures.append(f"input: got {out!r} {err!r}")
    finally:
        if proc.poll() is None:
            proc.kill()

    # A board that looks for input while it sleeps keeps the host's time: the key typed after 1.5 s comes
    # before the program's 10 s are over.
    prog_poll = write(home, "poll.py", POLLS_FOR_INPUT)
    proc = subprocess.Popen([ondrel, "run", prog_poll], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env)
    try:
        time.sleep(1.5)
        out, err = proc.communicate(b"Ada\r", timeout=30)
        m = re.fullmatch(r"Ada\nAda (\d+\.\d)\n", out.decode())
        if m is None or not 1.0 <= float(m.group(1)) < 9:
            failures.append(f"polled input: got {out!r} {err!r}")
    finally:
        if proc.poll() is None:
            proc.kill()

    # SIGKILL of the command that started the board (as a harness's timeout does) ends the board too.
    proc = subprocess.Popen([ondrel, "run", prog], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, env=env)
    # The board process may take a while to start on a loaded host: wait for it before the kill.
    deadline = time.monotonic() + 10
    boards = children_of(proc.pid)
    while not boards and time.monotonic() < deadline:
        time.sleep(0.05)
        boards = children_of(proc.pid)
    proc.send_signal(signal.SIGKILL)
    proc.wait()
    deadline = time.monotonic() + 10
    while any(alive(b) for b in boards) and time.monotonic() < deadline:
        time.sleep(0.05)
    if not boards or any(alive(b) for b in boards):
        failures.append(f"kill: board processes {boards} outlived their ondrel run")
    proc.stdin.close()
    return failures


def check_stats(ondrel, home, env):
    failures = []
    # A list of n items holds n 4-byte words on this 32-bit board, all inside the run's RAM.
    for n in (1000, 5000):
        prog = write(home, f"list{n}.py", LIST.format(n=n))
        proc = subprocess.run([ondrel, "run", prog, "--stats"], stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=60, env=env)
        m = re.search(r"peak RAM of the run (\d+) bytes", proc.stderr)
        if proc.stdout != f"{n}\n" or m is None or not 4 * n <= int(m.group(1)) <= ARENA:
            failures.append(f"stats of a {n}-item list: {proc.stdout!r} {proc.stderr!r}")
    return failures


def main() -> int:
    ondrel = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="ondrel-vtime-") as home:
        env = dict(os.environ, ONDREL_HOME=home)
        failures = check_sleeps(ondrel, home, env) + check_input_and_kill(ondrel, home, env) + \
            check_stats(ondrel, home, env)
    for f in failures:
        print(f)
    if failures:
        return 1
    print("virtual clock, input, killed runs and --stats: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
