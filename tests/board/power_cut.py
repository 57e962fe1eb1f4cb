#!/usr/bin/env python3
"""Power cuts and failed programs of the flash at every point of a file workload, on a booted board
(`ondrel boot --flash-fault cut:N` and `write:N`). The workload creates, appends, overwrites, renames
within and across directories, makes directories and removes, each step followed by a flush, a close or a
sync;
the program prints how each step ended. After each run the image is powered up once more (`ondrel drive`,
which finishes what the cut interrupted, as the board's next power-up does) and then:
- fsck.fat -n finds the volume clean, with nothing to repair;
- the workload's files, read with mtools, are those of every step that reported success, and the step
  that failed is there entirely or not at all;
- every failure reached the program as OSError EIO, and no step succeeded after one.
The expected trees come from a model of the steps kept here, not from the board.

Usage: power_cut.py <ondrel> [--full]   (needs pexpect, mtools and dosfstools)
Without --full a sample of the cut points runs (for CI); --full tries every program and erase.
"""
import concurrent.futures
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_cycle import ONDREL, Board  # noqa: E402

# (kind, path, other): other is the size for write/append, the new name for rename; write_across renames
# other[1] to other[2] while the file is open with other[0] bytes written.
STEPS = [
    ("write", "/f0.txt", 300),
    ("append", "/f0.txt", 700),
    ("write", "/f1.txt", 1200),
    ("write", "/f1.txt", 400),
    ("mkdir", "/d", None),
    ("rename", "/f0.txt", "/d/f0.txt"),
    ("rename", "/d/f0.txt", "/d/g0.txt"),
    ("write", "/d/h.txt", 900),
    ("remove", "/f1.txt", None),
    ("mkdir", "/d/e", None),
    ("write", "/d/e/k.txt", 600),
    ("rename", "/d/h.txt", "/h.txt"),
    ("write", "/h.txt", 2000),
    ("rename", "/d/e", "/e"),
    ("remove", "/d/g0.txt", None),
    ("append", "/h.txt", 100),
    ("write_close", "/d/k2.txt", 1500),
    ("write_close", "/d/k2.txt", 300),
    ("write_sync", "/e/m.txt", 2500),
    ("write_across", "/e/w.txt", (1800, "/h.txt", "/e/h2.txt")),
]

BOOT_PY = "import storage\nstorage.remount('/', readonly=False)\n"

WORKLOAD = '''import os
STEPS = %r

def text(i, n):
    return ''.join(chr(97 + (i * 7 + j) %% 26) for j in range(n))

def step(i, kind, path, other):
    if kind in ('write', 'append'):
        with open(path, 'w' if kind == 'write' else 'a') as f:
            f.write(text(i, other))
            f.flush()
    elif kind in ('write_close', 'write_sync'):
        f = open(path, 'w')
        try:
            f.write(text(i, other))
            if kind == 'write_sync':
                os.sync()
        finally:
            f.close()
    elif kind == 'write_across':
        f = open(path, 'w')
        try:
            f.write(text(i, other[0]))
            os.rename(other[1], other[2])
        finally:
            f.close()
    elif kind == 'mkdir':
        os.mkdir(path)
        os.sync()
    elif kind == 'rename':
        os.rename(path, other)
        os.sync()
    else:
        os.remove(path)
        os.sync()

for i, (kind, path, other) in enumerate(STEPS):
    try:
        step(i, kind, path, other)
        print('ok', i)
    except OSError as e:
        print('err', i, e.errno)
print('end')
''' % (STEPS,)


def text(i, n):
    return "".join(chr(97 + (i * 7 + j) % 26) for j in range(n))


def rename(m, path, other):
    for p in list(m):
        if p == path or p.startswith(path + "/"):
            m[other + p[len(path):]] = m.pop(p)


def apply(model, i):
    """The tree (path -> content, None for a directory) after step i, as CPython's own file calls would
    leave it."""
    kind, path, other = STEPS[i]
    m = dict(model)
    if kind == "write_across":
        m[path] = text(i, other[0])
        rename(m, other[1], other[2])
        return m
    if kind in ("write", "write_close", "write_sync"):
        m[path] = text(i, other)
    elif kind == "append":
        m[path] = m[path] + text(i, other)
    elif kind == "mkdir":
        m[path] = None
    elif kind == "rename":
        rename(m, path, other)
    else:
        del m[path]
    return m


def run_fsck(vol):
    proc = subprocess.run(["fsck.fat", "-n", vol], capture_output=True, text=True)
    lines = [line for line in proc.stdout.splitlines() if line and not line.startswith("fsck.fat ")
             and not line.startswith("Checking we can access") and " files, " not in line]
    return proc.returncode, lines, proc.stdout + proc.stderr


def read_tree(vol):
    """path -> content (None for a directory) of everything under the workload's names, through mtools."""
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    listing = subprocess.run(["mdir", "-/", "-b", "-i", vol, "::/"], capture_output=True, text=True, env=env,
                             check=True).stdout
    tree = {}
    names = {p for _, p, _ in STEPS} | {o for k, _, o in STEPS if k == "rename"} | {
        o[2] for k, _, o in STEPS if k == "write_across"}
    for line in listing.splitlines():
        path = line.strip()
        if path.startswith("::"):
            path = path[2:]
        is_dir = path.endswith("/")
        path = path.rstrip("/")
        if not any(path == n or path.startswith(n + "/") for n in names):
            continue
        if is_dir:
            tree[path] = None
        else:
            tree[path] = subprocess.run(["mtype", "-i", vol, "::" + path], capture_output=True, env=env,
                                        check=True).stdout.decode()
    return tree


def check_run(home, base, fault):
    image = os.path.join(home, "flash.img")
    shutil.copyfile(base, image)
    b = Board(home, {}, boot_args=["--flash-fault", fault])
    try:
        out = b.expect("Code done running.")
    finally:
        b.power_off()
    results = [m.group(0).split() for m in re.finditer(r"\b(?:ok \d+|err \d+ -?\d+)\r\n", out)]
    if not results:
        # Cut while boot_out.txt was written (the failed write is in the diagnostic log) or just after: the
        # chip answers nothing more, so code.py cannot be read.
        with open(os.path.join(home, "diag.log"), errors="replace") as f:
            log = f.read()
        assert "boot_out.txt not written" in log or "OSError: [Errno 5]" in out, (fault, out, log[-2000:])
        results = [["err", str(i), "5"] for i in range(len(STEPS))]
    else:
        assert "end\r\n" in out, (fault, out)
    assert [int(w[1]) for w in results] == list(range(len(STEPS))), (fault, out)
    failed = [int(w[1]) for w in results if w[0] == "err"]
    first = failed[0] if failed else len(STEPS)
    # The failure itself is EIO; later steps may fail otherwise too (a file that the failed step did not make
    # is missing), but they fail.
    assert not failed or results[first][2] == "5", (fault, "not EIO", results)
    assert failed == list(range(first, len(STEPS))), (fault, "a step succeeded after a failure", results)

    # The next power-up.
    subprocess.run([ONDREL, "drive", "--flash", image, "ls", "/"], check=True, capture_output=True)
    with open(image, "rb") as f:
        boot = f.read(512)
        f.seek(0)
        sectors = struct.unpack_from("<H", boot, 19)[0] or struct.unpack_from("<I", boot, 32)[0]
        vol = os.path.join(home, "vol.img")
        with open(vol, "wb") as v:
            v.write(f.read(sectors * 512))
    rc, findings, text_out = run_fsck(vol)
    assert rc == 0 and not findings, (fault, text_out)

    model = {}
    for i in range(first):
        model = apply(model, i)
    after = apply(model, first) if first < len(STEPS) else model
    got = read_tree(vol)
    accepted = [model, after]
    if first < len(STEPS) and STEPS[first][0] in ("write", "write_close", "write_sync", "write_across"):
        # Opening for writing truncates (or creates) the file before its data is written, and a sync may put
        # that in place before the cut.
        accepted.append({**model, STEPS[first][1]: ""})
    if first < len(STEPS) and STEPS[first][0] == "write_across":
        # The rename syncs the open file first: its data may be in place without the rename.
        kind, path, other = STEPS[first]
        accepted.append({**model, path: text(first, other[0])})
    assert got in accepted, (fault, "steps ok: %d" % first, got, accepted)
    return first


def make_base(home):
    b = Board(home, {"boot.py": BOOT_PY, "code.py": "print('ready')\n"})
    try:
        b.expect("ready\r\n")
        b.expect("Code done running.")
    finally:
        b.power_off()
    with open(os.path.join(home, "code.tmp"), "w") as f:
        f.write(WORKLOAD)
    b.drive("put", os.path.join(home, "code.tmp"), "/code.py")
    base = os.path.join(home, "base.img")
    shutil.copyfile(b.image, base)
    return base


def one(args):
    base, fault = args
    with tempfile.TemporaryDirectory(prefix="ondrel-power-cut-") as home:
        return fault, check_run(home, base, fault)


def sweep(kind, base, points, workers):
    """Runs the faults at `points`, or with None at every operation until a cut leaves the workload
    untouched (the flash operations of the workload are then known)."""
    results = {}
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        if points is not None:
            for fault, first in pool.map(one, [(base, "%s:%d" % (kind, n)) for n in points]):
                results[fault] = first
            return results
        n = 1
        while True:
            batch = [(base, "%s:%d" % (kind, k)) for k in range(n, n + workers)]
            done = list(pool.map(one, batch))
            for fault, first in done:
                results[fault] = first
            if any(first == len(STEPS) for _, first in done):
                return results
            n += workers


def main():
    full = "--full" in sys.argv[2:]
    workers = 8 if full else 6
    with tempfile.TemporaryDirectory(prefix="ondrel-power-cut-base-") as home:
        base = make_base(home)
        # The flash operations of the workload: a run without a fault must finish every step.
        with tempfile.TemporaryDirectory(prefix="ondrel-power-cut-") as h:
            assert check_run(h, base, "cut:1000000") == len(STEPS)
        if full:
            cuts = sweep("cut", base, None, workers)
            total = min(int(f.split(":")[1]) for f, first in cuts.items() if first == len(STEPS))
            runs = {"cut": cuts, "write": sweep("write", base, range(1, total + 1), workers)}
        else:
            # Spread over the workload (a fixed sample of its operations).
            sample = [1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 800, 900, 946, 990, 1000, 1010, 1020, 1040, 1100]
            runs = {kind: sweep(kind, base, sample, workers) for kind in ("cut", "write")}
        for kind, results in runs.items():
            print("%s: %d fault points, failing steps %s" % (kind, len(results), sorted(set(results.values()))))
    print("power cut and failed-write sweep passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
