#!/usr/bin/env python3
"""AES-CTR, SHA-256 and inflate throughput on the simulated board beside the host's, on the same data in
the same run.

The board runs one program (`ondrel run`) that times each item with time.monotonic_ns, doubling its
repetitions until one timing lasts at least half a second; the host does the same with CPython's hashlib
and zlib and, for AES-CTR, the `cryptography` package (OpenSSL's AES; Debian python3-cryptography), since
CPython itself has no AES. Both sides first check that they produce the same bytes (the CTR ciphertext's
SHA-256, the inflated stream) and print MB/s of input (AES, SHA-256) or of output (inflate).

usage: bench/crypto_inflate.py --ondrel build/sim/host/ondrel [--arena BYTES]
   (a -DCMAKE_BUILD_TYPE=Release build)
"""
import argparse
import hashlib
import os
import subprocess
import sys
import tempfile
import time
import zlib

MIN_SECONDS = 0.5
BLOCK = 4096  # bytes per AES or SHA-256 call
INFLATED = 32768  # bytes the inflate stream expands to


def lcg(n, seed):
    out = bytearray(n)
    x = seed
    for i in range(n):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out[i] = x >> 23
    return bytes(out)


def text(n):
    words = [b"alpha ", b"beta ", b"gamma ", b"delta ", b"board ", b"stream ", b"window\n"]
    x, out = 1, bytearray()
    while len(out) < n:
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out += words[(x >> 16) % len(words)]
    return bytes(out[:n])


KEY = bytes(range(16))
IV = bytes(range(16, 32))
DATA = lcg(BLOCK, 3)
PLAIN = text(INFLATED)
STREAM = zlib.compress(PLAIN, 6)

BOARD_PROGRAM = """\
import aesio, hashlib, time, zlib
KEY = bytes.fromhex({key!r})
IV = bytes.fromhex({iv!r})
DATA = bytes.fromhex({data!r})
STREAM = bytes.fromhex({stream!r})
out = bytearray(len(DATA))
aesio.AES(KEY, aesio.MODE_CTR, IV).encrypt_into(DATA, out)
print("check", hashlib.new("sha256", out).digest().hex(), hashlib.new("sha256", zlib.decompress(STREAM)).digest().hex())


def timed(name, setup, step):
    n = 1
    while True:
        state = setup()
        t0 = time.monotonic_ns()
        for _ in range(n):
            step(state)
        dt = time.monotonic_ns() - t0
        if dt >= {min_ns}:
            print(name, n, dt)
            return
        n *= 2


timed("aes-ctr", lambda: aesio.AES(KEY, aesio.MODE_CTR, IV), lambda c: c.encrypt_into(DATA, out))
timed("sha256", lambda: hashlib.new("sha256"), lambda h: h.update(DATA))
timed("inflate", lambda: None, lambda s: zlib.decompress(STREAM))
"""


def host_timed(setup, step):
    n = 1
    while True:
        state = setup()
        t0 = time.perf_counter_ns()
        for _ in range(n):
            step(state)
        dt = time.perf_counter_ns() - t0
        if dt >= MIN_SECONDS * 1e9:
            return n, dt
        n *= 2


def host_figures():
    try:
        from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
    except ImportError:
        sys.exit("the host reference for AES-CTR needs the cryptography package (Debian python3-cryptography)")
    ctr = Cipher(algorithms.AES(KEY), modes.CTR(IV)).encryptor().update(DATA)
    check = (hashlib.sha256(ctr).hexdigest(), hashlib.sha256(zlib.decompress(STREAM)).hexdigest())
    figures = {
        "aes-ctr": host_timed(lambda: Cipher(algorithms.AES(KEY), modes.CTR(IV)).encryptor(),
                              lambda e: e.update(DATA)),
        "sha256": host_timed(hashlib.sha256, lambda h: h.update(DATA)),
        "inflate": host_timed(lambda: None, lambda s: zlib.decompress(STREAM)),
    }
    return check, figures


def board_figures(ondrel, arena):
    program = BOARD_PROGRAM.format(key=KEY.hex(), iv=IV.hex(), data=DATA.hex(), stream=STREAM.hex(),
                                   min_ns=int(MIN_SECONDS * 1e9))
    with tempfile.TemporaryDirectory(prefix="ondrel-bench-") as home:
        prog = os.path.join(home, "crypto_inflate.py")
        with open(prog, "w") as f:
            f.write(program)
        cmd = [ondrel, "run"] + (["--arena", str(arena)] if arena else []) + [prog]
        proc = subprocess.run(cmd, capture_output=True, env=dict(os.environ, ONDREL_HOME=home),
                              stdin=subprocess.DEVNULL, timeout=600)
    out = proc.stdout.decode(errors="replace").replace("\r\n", "\n")
    if proc.returncode != 0:
        sys.exit(f"board run failed ({proc.returncode}):\n{out}{proc.stderr.decode(errors='replace')}")
    check, figures = None, {}
    for line in out.splitlines():
        words = line.split()
        if words and words[0] == "check":
            check = (words[1], words[2])
        elif len(words) == 3 and words[0] in ("aes-ctr", "sha256", "inflate"):
            figures[words[0]] = (int(words[1]), int(words[2]))
    return check, figures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ondrel", required=True)
    ap.add_argument("--arena", type=int, default=0, help="heap bytes for the board (0: the board's own)")
    args = ap.parse_args()
    board_check, board = board_figures(args.ondrel, args.arena)
    host_check, host = host_figures()
    if board_check != host_check:
        sys.exit(f"the board's bytes differ from the host's: {board_check} != {host_check}")
    bytes_per_step = {"aes-ctr": BLOCK, "sha256": BLOCK, "inflate": INFLATED}
    arena = f"--arena {args.arena}" if args.arena else "the board's own arena"
    print(f"crypto and inflate throughput, MB/s (10^6 bytes per second), each item timed >= {MIN_SECONDS} s; "
          f"heap: {arena}")
    print(f"inflate: a {len(STREAM)}-byte zlib stream (level 6) to {INFLATED} bytes of text; AES-128-CTR and "
          f"SHA-256 over {BLOCK}-byte calls")
    print(f"{'item':<10}{'board':>10}{'host':>12}{'host/board':>12}   host reference")
    refs = {"aes-ctr": "cryptography (OpenSSL)", "sha256": "CPython hashlib", "inflate": "CPython zlib"}
    for item in ("aes-ctr", "sha256", "inflate"):
        rate = {}
        for side, figs in (("board", board), ("host", host)):
            n, ns = figs[item]
            rate[side] = n * bytes_per_step[item] / (ns / 1e9) / 1e6
        print(f"{item:<10}{rate['board']:>10.2f}{rate['host']:>12.1f}{rate['host'] / rate['board']:>12.1f}   "
              f"{refs[item]}")


if __name__ == "__main__":
    main()
