#!/usr/bin/env python3
"""Data-format benchmark: JSON and MessagePack encode and decode rates on the simulated board (`ondrel
run`) beside the host's CPython on the same data in the same run: CPython's json module (its C scanner and
encoder) and Python's msgpack package (its C implementation when it loads, else the pure-Python one; the
output says which).

Each timed item repeats one operation on one data set until at least half a second has passed (the board
times itself with time.monotonic_ns, the host with time.perf_counter) and reports the encoded bytes handled
per second. The sizes of the encoded forms differ a little: the board prints floats at single precision
and packs integers in signed forms only (the host packs its floats as 32-bit too, as the board does).

usage: bench/data_formats.py --ondrel build-rel/sim/host/ondrel   (a -DCMAKE_BUILD_TYPE=Release build)
"""
import argparse
import io
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time

try:
    import msgpack
except ImportError:  # pyenv's interpreter beside Debian's python3-msgpack
    sys.path.append("/usr/lib/python3/dist-packages")
    import msgpack

MIN_SECONDS = 0.5


def data_sets():
    """Named data sets small enough for the board's heap: records of mixed values, and numbers."""
    records = [{"id": i, "name": "sensor-%d" % i, "ok": i % 3 != 0, "reading": i * 0.25 - 3.5,
                "tags": ["a", "bc", "def"][: i % 4], "extra": None} for i in range(40)]
    numbers = [i * 37 - 500 for i in range(150)] + [i / 8 for i in range(150)]
    text = ["line %d: %s" % (i, "lorem ipsum dolor " * (i % 5)) for i in range(60)]
    return {"records": records, "numbers": numbers, "text": text}


# The timing loop, the same text on both sides; `now` gives seconds.
TIMER = """
def rate(label, size, op):
    n = 0
    t0 = now()
    while True:
        op()
        n += 1
        dt = now() - t0
        if dt >= %r:
            break
    print("=%%s %%d %%d %%.6f" %% (label, size, n, dt))


def run(name, value):
    text = json.dumps(value)
    rate(name + " json-encode", len(text), lambda: json.dumps(value))
    rate(name + " json-decode", len(text), lambda: json.loads(text))
    out = io.BytesIO()
    msgpack.pack(value, out, **PACK_ARGS)
    packed = out.getvalue()

    def pack():
        s = io.BytesIO()
        msgpack.pack(value, s, **PACK_ARGS)

    rate(name + " msgpack-encode", len(packed), pack)
    rate(name + " msgpack-decode", len(packed), lambda: msgpack.unpack(io.BytesIO(packed)))
""" % MIN_SECONDS


def board_program(sets) -> str:
    lines = ["import io, json, msgpack, time", "PACK_ARGS = {}",
             "def now():", "    return time.monotonic_ns() / 1e9", TIMER]
    for name, value in sets.items():
        lines.append(f"run({name!r}, {value!r})")
    return "\n".join(lines) + "\n"


def host_rates(sets) -> dict:
    env = {"io": io, "json": json, "msgpack": msgpack, "now": time.perf_counter,
           "PACK_ARGS": {"use_single_float": True}}
    out = io.StringIO()
    saved, sys.stdout = sys.stdout, out
    try:
        exec(TIMER, env)  # noqa: S102 - the timing loop above
        for name, value in sets.items():
            env["run"](name, value)
    finally:
        sys.stdout = saved
    return parse(out.getvalue())


def parse(out: str) -> dict:
    rates = {}
    for m in re.finditer(r"^=(\S+ \S+) (\d+) (\d+) ([\d.]+)$", out, re.M):
        size, n, dt = int(m.group(2)), int(m.group(3)), float(m.group(4))
        rates[m.group(1)] = (size, n, dt)
    return rates


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ondrel", required=True)
    args = ap.parse_args()
    sets = data_sets()
    with tempfile.TemporaryDirectory(prefix="ondrel-bench-") as home:
        prog = pathlib.Path(home) / "data_formats.py"
        prog.write_text(board_program(sets))
        proc = subprocess.run([args.ondrel, "run", str(prog)], capture_output=True, timeout=600,
                              env=dict(os.environ, ONDREL_HOME=home), stdin=subprocess.DEVNULL)
    out = proc.stdout.decode(errors="replace").replace("\r\n", "\n")
    if proc.returncode != 0 or "Traceback" in out:
        sys.exit(f"board run failed ({proc.returncode}):\n{out}{proc.stderr.decode()}")
    board = parse(out)
    host = host_rates(sets)
    try:
        from msgpack import _cmsgpack  # noqa: F401
        impl = "C implementation"
    except ImportError:
        impl = "pure-Python implementation"
    print(f"data formats: encoded KB per second, each item timed for at least {MIN_SECONDS} s; host: CPython "
          f"{sys.version.split()[0]} json, msgpack {'.'.join(map(str, msgpack.version))} ({impl})")
    print(f"{'item':<26}{'bytes ondrel/CPython':>21}{'ondrel KB/s':>13}{'CPython KB/s':>14}{'CPython/ondrel':>16}")
    for item, (size, n, dt) in board.items():
        hsize, hn, hdt = host[item]
        b_rate = size * n / dt / 1024
        h_rate = hsize * hn / hdt / 1024
        sizes = f"{size}/{hsize}"
        print(f"{item:<26}{sizes:>21}{b_rate:>13.0f}{h_rate:>14.0f}{h_rate / b_rate:>16.1f}")


if __name__ == "__main__":
    main()
