#!/usr/bin/env python3
"""Runs the Python test programs on the Cortex-M33 build under QEMU and compares their output with the
same expected files the simulated board's runner uses (tests/py/**/<name>.py.exp).

Each program runs on a fresh emulated board of its own (qemu-system-arm -M mps2-an505 with semihosting):
the port reads the program from the host, runs it as the board runs its code file and ends QEMU with the
run's exit status, which must match a first line `# exit: N` (default 0). The console's "\r\n" line ends
are compared as "\n", as on the simulated board. Anything on standard error (a processor fault, a fatal
restart) fails the program.

Programs that need what the emulated board does not have (the drive, the board's runtime modules, the
console's input) are skipped by the list SKIPPED below, each with its reason.
"""
import argparse
import concurrent.futures
import os
import pathlib
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from run_programs import compare, expected_exit  # noqa: E402

# Areas (folders of tests/py) and single programs (area/name.py) that need the board itself.
SKIPPED = {
    "files": "uses the drive (open, the filesystem)",
    "os": "uses the os module, which is the board runtime's",
    "storage": "uses the storage module and the drive",
    "supervisor": "uses the supervisor module and the run state",
    "usb_cdc": "uses the USB console",
    "imports": "imports modules from the drive",
    "time": "uses the time module, which is the board runtime's",
    "modules/least_modules.py": "imports the board runtime's modules and writes to the drive",
    "modules/sys_implementation.py": "prints the nRF5340 board's machine name, which this machine does not have",
    # The data and crypto modules live above the core, in the board runtime, which this image does not link.
    "aesio": "uses aesio, a module of the board runtime",
    "data": "uses json and msgpack, modules of the board runtime",
    "displayio": "uses displayio and tilepalettemapper, modules of the board runtime",
    "vectorio": "uses vectorio and displayio, modules of the board runtime",
    "bitmaptools": "uses bitmaptools and displayio, modules of the board runtime",
    "terminalio": "uses terminalio, fontio and displayio, modules of the board runtime",
    "hashlib": "uses hashlib, a module of the board runtime (over mbedTLS)",
    "rainbowio": "uses rainbowio, a module of the board runtime",
    "warnings": "uses warnings, a module of the board runtime",
    "zlib": "uses zlib, a module of the board runtime (over the zlib library)",
    "audio": "uses the audio modules and the I2S output of the board runtime, and writes to the drive",
    "synthio": "uses synthio and audiodelays, modules of the board runtime, and writes to the drive",
    "hardware": "uses the board's pins and buses (board, digitalio, busio, ...), modules of the board runtime",
    "bleio": "uses _bleio, the board runtime's Bluetooth module",
}


def qemu_command(qemu: str, elf: str, program: pathlib.Path, extra_words=()) -> list:
    path = str(program.resolve())
    if "," in path or " " in path:
        raise ValueError(f"{path}: QEMU's semihosting arguments cannot hold a comma or a space")
    args = ",".join(f"arg={w}" for w in ("ondrel-m33", *extra_words, path))
    return [qemu, "-M", "mps2-an505", "-nographic", "-monitor", "none", "-serial", "none",
            "-semihosting-config", f"enable=on,target=native,{args}", "-kernel", elf]


def skip_reason(program: pathlib.Path):
    area = program.parent.name
    return SKIPPED.get(f"{area}/{program.name}") or SKIPPED.get(area)


def run_one(qemu, elf, program, timeout):
    exp_path = program.with_name(program.name + ".exp")
    expected = exp_path.read_bytes() if exp_path.exists() else None
    source = program.read_text(encoding="utf-8", errors="replace")
    try:
        proc = subprocess.run(qemu_command(qemu, elf, program), stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        return False, "timed out"
    except ValueError as e:
        return False, str(e)
    got = proc.stdout.replace(b"\r\n", b"\n")
    ok, detail = compare(program, expected, got, proc.returncode, expected_exit(source), proc.stderr)
    if ok and proc.stderr:
        return False, "standard error:\n" + proc.stderr.decode(errors="replace")
    return ok, detail


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--elf", required=True, help="the cross-built ondrel-m33.elf")
    ap.add_argument("--qemu", default="qemu-system-arm")
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("paths", nargs="*", default=[str(pathlib.Path(__file__).resolve().parent.parent / "py")])
    args = ap.parse_args()
    programs = []
    for p in map(pathlib.Path, args.paths):
        programs += sorted(p.rglob("*.py")) if p.is_dir() else [p]
    run, skipped = [], []
    for program in programs:
        reason = skip_reason(program)
        (skipped if reason else run).append((program, reason))
    if not run:
        print("no programs to run")
        return 1

    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = list(pool.map(lambda item: (item[0], *run_one(args.qemu, args.elf, item[0], args.timeout)), run))
    failed = 0
    for program, ok, detail in results:
        if not ok:
            failed += 1
            print(f"FAIL {program}\n{detail}\n")
    for program, reason in skipped:
        print(f"skip {program}: {reason}")
    print(f"m33 programs: {len(results) - failed} passed, {failed} failed, {len(skipped)} skipped "
          f"(qemu-system-arm -M mps2-an505; {time.monotonic() - started:.1f} s)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
