#!/usr/bin/env python3
"""An SD card taken out at any point of a file workload: the card leaves its slot halfway through its Nth
data block (the wiring file's `remove_during_block`). The program gets OSError at the step that needed the
card and goes on (the internal drive still reads), the board ends the run normally, and every step the
program saw finish is on the card as mtools reads it: a file closed before the removal is whole.

Usage: sdcard_removal.py <ondrel> [--full]   (needs mtools and dosfstools)
Without --full a sample of the removal points runs (for CI); --full tries every block of the workload.
"""
import concurrent.futures
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sdcard_support import MOUNT, check_run, fat_image, mcopy_out, mtools, run_program, wiring_file  # noqa: E402

ONDREL = sys.argv[1]

A = bytes((i * 13) & 0xFF for i in range(20000))
C = bytes((i * 5 + 1) & 0xFF for i in range(40000))

WORKLOAD = """\
import os
step = 0
def done():
    global step
    step += 1
    print('step', step)
try:
""" + "".join("    " + line + "\n" for line in MOUNT.splitlines()) + """\
    done()
    with open('/sd/a.bin', 'wb') as f:
        f.write(bytes((i * 13) & 0xFF for i in range(20000)))
    done()
    with open('/sd/b.txt', 'w') as f:
        f.write('short\\n')
    done()
    os.mkdir('/sd/d')
    with open('/sd/d/c.bin', 'wb') as f:
        for k in range(4):
            f.write(bytes((i * 5 + 1) & 0xFF for i in range(k * 10000, (k + 1) * 10000)))
    done()
    os.rename('/sd/a.bin', '/sd/d/a2.bin')
    done()
    os.remove('/sd/b.txt')
    done()
    with open('/sd/d/c.bin', 'rb') as f:
        assert f.read() == bytes((i * 5 + 1) & 0xFF for i in range(40000))
    done()
except OSError as e:
    print('OSError', e.errno)
print('internal', 'code.py' in os.listdir('/'))
"""
STEPS = 7


def files(image):
    listing = mtools("mdir", "-b", "-i", image, "::").decode().split()
    sub = mtools("mdir", "-b", "-i", image, "::/d").decode().split() if "::/d" in listing else []
    return set(listing) | set(sub)


def check_steps(image, finished):
    """What the card must hold once `finished` steps are done. The step the removal cut short may have
    taken effect or not; the engine's rename writes the new name first, so a cut one may leave both."""
    names = files(image) if finished >= 1 else set()
    if finished in (2, 3):
        assert mcopy_out(image, "a.bin") == A
    if finished == 4:
        assert A in [mcopy_out(image, n) for n in ("a.bin", "d/a2.bin") if "::/" + n in names], names
    if finished in (3, 4):
        assert mcopy_out(image, "b.txt") == b"short\n"
    if finished >= 4:
        assert mcopy_out(image, "d/c.bin") == C
    if finished >= 5:
        assert "::/a.bin" not in names and mcopy_out(image, "d/a2.bin") == A, names
    if finished >= 6:
        assert "::/b.txt" not in names, names


def one(block):
    with tempfile.TemporaryDirectory(prefix="ondrel-sdcard-removal-") as home:
        image = os.path.join(home, "card.img")
        fat_image(image, 8 << 20)
        out = check_run(run_program(ONDREL, home, WORKLOAD, wiring_file(home, image, remove_during_block=block),
                                    timeout=120)).splitlines()
        assert out[-1] == "internal True", (block, out)
        finished = sum(1 for line in out if line.startswith("step "))
        if finished < STEPS:
            assert out[-2] == "OSError 5", (block, out)
        check_steps(image, finished)
        return block, finished


def main():
    full = "--full" in sys.argv[2:]
    # The workload reads and writes about 250 blocks; the sample takes the points where a step's end lies.
    points = range(1, 400) if full else [1, 2, 5, 13, 34, 49, 55, 89, 144, 161, 166, 170, 200, 251, 300]
    reached = {}
    with concurrent.futures.ThreadPoolExecutor(8 if full else 6) as pool:
        for block, finished in pool.map(one, points):
            reached[block] = finished
    # A later removal lets at least as many steps finish, and the last point lies past the workload.
    steps = [reached[b] for b in sorted(reached)]
    assert steps == sorted(steps) and steps[-1] == STEPS, reached
    print("steps finished by removal point:", " ".join(f"{b}:{s}" for b, s in sorted(reached.items())))
    print("sd card removal sweep passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
