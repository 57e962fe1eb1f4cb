#!/usr/bin/env python3
"""Files on a simulated SD card, as the host's own tools see them: what a program writes to the card reads
back byte-identical with mtools and leaves a volume fsck.fat (fsck.exfat) finds clean after a burst of
writes, renames and removals; what mtools puts on the card the program reads. Cards of both kinds: a
standard-capacity card formatted whole (no partition table) and one with an MBR partition, a high-capacity
card, and an exFAT card.

Usage: sdcard_files.py <ondrel>   (needs mtools, dosfstools and exfatprogs)
"""
import hashlib
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sdcard_support import (MOUNT, check_run, exfat_image, fat_image, fsck_exfat, fsck_fat, mcopy_out,  # noqa: E402
                            mtools, partitioned_fat_image, put_bytes, run_program, wiring_file)
from side_by_side import run_tests  # noqa: E402

ONDREL = sys.argv[1]

# A burst on the card: a file larger than 64 KiB, twenty small files in a directory, then removals, renames
# (of files and of the directory) and a long name. The host computes the same contents independently.
BURST = MOUNT + """\
data = bytes((i * 7 + 3) & 0xFF for i in range(70000))
with open('/sd/big.bin', 'wb') as f:
    f.write(data)
os.mkdir('/sd/dir')
for i in range(20):
    with open('/sd/dir/f%d.txt' % i, 'w') as f:
        f.write(('line %d\\n' % i) * (i * 50 + 1))
for i in range(0, 20, 3):
    os.remove('/sd/dir/f%d.txt' % i)
for i in range(1, 20, 3):
    os.rename('/sd/dir/f%d.txt' % i, '/sd/dir/renamed%d.txt' % i)
os.rename('/sd/dir', '/sd/moved')
with open('/sd/A long name, with spaces.txt', 'w') as f:
    f.write('x' * 1000)
with open('/sd/big.bin', 'ab') as f:
    f.write(b'tail')
print(len(os.listdir('/sd/moved')))
storage.umount('/sd')
sd.deinit()
print('done')
"""


def burst_expected():
    files = {"big.bin": bytes((i * 7 + 3) & 0xFF for i in range(70000)) + b"tail",
             "A long name, with spaces.txt": b"x" * 1000}
    for i in range(20):
        if i % 3 == 0:
            continue
        name = f"renamed{i}.txt" if i % 3 == 1 else f"f{i}.txt"
        files["moved/" + name] = (f"line {i}\n" * (i * 50 + 1)).encode()
    return files


def check_burst(image, offset=0):
    for name, content in burst_expected().items():
        got = mcopy_out(image, name, offset)
        assert got == content, f"{name}: {len(got)} bytes, expected {len(content)}"
    listing = mtools("mdir", "-b", "-i", f"{image}@@{offset}" if offset else image, "::/moved").decode().split()
    assert len(listing) == 13, listing


def test_a_burst_on_a_whole_disk_card_reads_back_with_mtools_and_is_clean(home):
    image = os.path.join(home, "card.img")
    fat_image(image, 32 << 20)
    out = check_run(run_program(ONDREL, home, BURST, wiring_file(home, image)))
    assert out == "13\ndone\n", out
    check_burst(image)
    fsck_fat(image)


def test_a_burst_on_a_partitioned_card_reads_back_with_mtools_and_is_clean(home):
    image = os.path.join(home, "card.img")
    offset = partitioned_fat_image(image, 64 << 20)
    out = check_run(run_program(ONDREL, home, BURST, wiring_file(home, image)))
    assert out == "13\ndone\n", out
    check_burst(image, offset)
    fsck_fat(image, offset, 64 << 20)


# Sizes around the block and cluster edges, and one of several clusters.
PUT_SIZES = [0, 1, 511, 512, 513, 4096, 100000]

# The board's hashlib offers new(name, data) and digest().
HEX = """\
import hashlib
def sha256(data):
    return ''.join('%02x' % b for b in hashlib.new('sha256', data).digest())
"""

READER = MOUNT + HEX + """\
for name in sorted(os.listdir('/sd/put')):
    with open('/sd/put/' + name, 'rb') as f:
        data = f.read()
    print(name, len(data), sha256(data))
print(sd.count())
"""


def put_files(home, image, offset=0):
    rng = random.Random(18)
    mtools("mmd", "-i", f"{image}@@{offset}" if offset else image, "::put")
    lines = []
    for size in PUT_SIZES:
        data = bytes(rng.getrandbits(8) for _ in range(size))
        put_bytes(home, image, f"put/p{size}.bin", data, offset)
        lines.append((f"p{size}.bin", size, hashlib.sha256(data).hexdigest()))
    return [f"{n} {s} {h}" for n, s, h in sorted(lines)]


def test_files_put_by_mtools_are_read_by_the_program(home):
    image = os.path.join(home, "card.img")
    offset = partitioned_fat_image(image, 64 << 20)
    expected = put_files(home, image, offset)
    out = check_run(run_program(ONDREL, home, READER, wiring_file(home, image))).splitlines()
    assert out[:-1] == expected, out
    assert out[-1] == str((64 << 20) // 512), out  # the card's CSD describes the whole image


def test_a_high_capacity_card_holds_files_mtools_reads(home):
    image = os.path.join(home, "card.img")
    fat_image(image, 4 << 30, "-F", "32")
    expected = put_files(home, image)
    program = READER + """\
with open('/sd/from board.bin', 'wb') as f:
    for i in range(64):
        f.write(bytes([i]) * 1024)
storage.umount('/sd')
"""
    out = check_run(run_program(ONDREL, home, program, wiring_file(home, image))).splitlines()
    assert out[:-1] == expected, out
    assert out[-1] == str((4 << 30) // 512), out
    assert mcopy_out(image, "from board.bin") == b"".join(bytes([i]) * 1024 for i in range(64))
    fsck_fat(image)


def test_an_exfat_card_takes_a_burst_and_is_clean(home):
    image = os.path.join(home, "card.img")
    exfat_image(image, 64 << 20)
    program = BURST.replace("storage.umount('/sd')", HEX + """\
for name in sorted(os.listdir('/sd/moved')) + ['../big.bin']:
    with open('/sd/moved/' + name, 'rb') as f:
        print(name, sha256(f.read()))
storage.umount('/sd')""")
    out = check_run(run_program(ONDREL, home, program, wiring_file(home, image))).splitlines()
    expected = burst_expected()
    # exFAT keeps no short names; mtools does not read it, so the board reads back what it wrote.
    read_back = {line.split()[0]: line.split()[1] for line in out[1:-1]}
    for name, content in expected.items():
        key = "../big.bin" if name == "big.bin" else name[len("moved/"):] if name.startswith("moved/") else None
        if key is None:
            continue
        assert read_back[key] == hashlib.sha256(content).hexdigest(), key
    assert out[0] == "13" and out[-1] == "done", out
    fsck_exfat(image)


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "sdcard_files"))
