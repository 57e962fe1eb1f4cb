#!/usr/bin/env python3
"""A simulated SD card that fails as real ones do, and the SDCard type's members and messages: an empty
slot; a card taken out halfway through a write or a read (the program gets OSError, the internal drive and
the board go on, and the next card inserted mounts once the program builds a new SDCard); a card that
answers writes with the write-error data response; an error token on a chosen block read; garbage in the
boot sector or in the FAT. Faults are switched through the wiring file and the control socket.

Expected texts are the firmware's messages (the SDCard type's errors, the argument checks); errno numbers
are those of the board's errno module (5 EIO, 19 ENODEV).

Usage: sdcard_faults.py <ondrel>   (needs mtools and dosfstools)
"""
import os
import random
import select
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from ondrel_control import ControlClient  # noqa: E402
from sdcard_support import (CS_BOARD_NAME, MOUNT, check_run, fat_image, mtools, put_bytes, run_program,  # noqa: E402
                            wiring_file)
from side_by_side import run_tests  # noqa: E402

ONDREL = sys.argv[1]


def test_an_empty_slot_is_no_sd_card(home):
    image = os.path.join(home, "card.img")
    fat_image(image, 8 << 20)
    program = """\
import board, os, sdcardio
try:
    sdcardio.SDCard(board.SPI(), board.%s)
except OSError as e:
    print('OSError', e)
print('code.py' in os.listdir('/'))
""" % CS_BOARD_NAME
    out = check_run(run_program(ONDREL, home, program, wiring_file(home, image, present=False)))
    assert out == "OSError no SD card\nTrue\n", out


def test_the_types_members_and_messages(home):
    image = os.path.join(home, "card.img")
    fat_image(image, 8 << 20)
    program = """\
import board, sdcardio
sd = sdcardio.SDCard(board.SPI(), board.%s)
print(sd.count())
b = bytearray(1024)
sd.readblocks(0, b)
print(hex(b[510]), hex(b[511]))
try:
    sd.readblocks(0, bytearray(1000))
except ValueError as e:
    print(e)
block = bytes(range(256)) * 2
sd.writeblocks(100, block)
sd.writeblocks(101, block)
sd.sync()
c = bytearray(1024)
sd.readblocks(100, c)
print(c == block * 2)
try:
    sdcardio.SDCard(42, board.D11)
except TypeError as e:
    print(e)
sd.deinit()
sd.deinit()
for call in (sd.count, sd.sync, lambda: sd.readblocks(0, b)):
    try:
        call()
    except ValueError as e:
        print(e)
with sdcardio.SDCard(cs=board.%s, spi=board.SPI(), baudrate=4000000) as again:
    print(again.count())
""" % (CS_BOARD_NAME, CS_BOARD_NAME)
    out = check_run(run_program(ONDREL, home, program, wiring_file(home, image))).splitlines()
    deinited = "Object has been deinitialized and can no longer be used. Create a new object."
    assert out == [str((8 << 20) // 512), "0x55 0xaa", "Buffer must be a multiple of 512 bytes", "True",
                   "spi must be of type SPI, not int", deinited, deinited, deinited, str((8 << 20) // 512)], out
    with open(image, "rb") as f:
        f.seek(100 * 512)
        assert f.read(1024) == bytes(range(256)) * 4


# Waits at each input() for the test to act on the card through the control socket.
REMOVAL = MOUNT + """\
print('mounted')
input()
try:
    ACTION
    print('no error')
except OSError as e:
    print('OSError', e.errno)
print('code.py' in os.listdir('/'), len(open('/code.py').read()) > 0)
storage.umount('/sd')
sd.deinit()
print('insert')
input()
sd = sdcardio.SDCard(board.SPI(), board.D10)
storage.mount(storage.VfsFat(sd), '/sd')
print(sorted(os.listdir('/sd')))
"""

WRITE_BIG = """with open('/sd/big.bin', 'wb') as f:
        for i in range(100):
            f.write(bytes(1024))"""
READ_BIG = """with open('/sd/put.bin', 'rb') as f:
        while f.read(4096):
            pass"""


class Board:
    """`ondrel run` of a program with the card wired and the control socket connected before power-up; the
    test waits for texts in the program's output (`ondrel run` passes a line's end on only with what follows
    it) and types a line when the program waits for one."""

    def __init__(self, home, program, wiring):
        path = os.path.join(home, "code_under_test.py")
        with open(path, "w") as f:
            f.write(program)
        self.socket = os.path.join(home, "control.sock")
        self.proc = subprocess.Popen([ONDREL, "run", "--wiring", wiring, "--control", self.socket,
                                      "--wait-control", path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=dict(os.environ, ONDREL_HOME=home))
        self.control = ControlClient(self.socket)
        self.output = ""

    def expect(self, text, timeout=60):
        """Waits until `text` has come; what came before it is dropped."""
        deadline = time.monotonic() + timeout
        while text not in self.output:
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.proc.stdout], [], [], max(0.0, left))
            chunk = os.read(self.proc.stdout.fileno(), 4096) if ready else b""
            assert chunk, f"{text!r} did not come; the output: {self.output!r}"
            self.output += chunk.decode(errors="replace")
        self.output = self.output[self.output.index(text) + len(text):]

    def type_line(self):
        self.proc.stdin.write(b"\n")
        self.proc.stdin.flush()

    def data_blocks(self):
        status = self.control.request("sd_status", device="sd")
        return status["blocks_read"] + status["blocks_written"]

    def finish(self):
        self.control.close()
        out, err = self.proc.communicate(timeout=60)
        assert self.proc.returncode == 0, (self.proc.returncode, self.output, out, err)


def removal_case(home, action, put_file):
    image = os.path.join(home, "card.img")
    fat_image(image, 16 << 20)
    if put_file:
        put_bytes(home, image, "put.bin", random.Random(5).randbytes(200000))
    second = os.path.join(home, "second.img")
    fat_image(second, 8 << 20)
    put_bytes(home, second, "second.txt", b"the second card\n")

    board = Board(home, REMOVAL.replace("ACTION", action), wiring_file(home, image))
    board.expect("mounted")
    # Halfway through the tenth data block from now, well inside the transfer.
    board.control.request("sd_faults", device="sd", remove_during_block=board.data_blocks() + 10)
    board.type_line()
    board.expect("\nOSError 5\nTrue True\ninsert")
    assert board.control.request("sd_status", device="sd")["present"] is False
    board.control.request("sd_insert", device="sd", image=second)
    board.type_line()
    board.expect("\n['second.txt']")
    board.finish()


def test_a_card_removed_halfway_through_a_write(home):
    removal_case(home, WRITE_BIG, False)


def test_a_card_removed_halfway_through_a_read(home):
    removal_case(home, READ_BIG, True)


def test_a_card_that_refuses_writes_still_reads(home):
    image = os.path.join(home, "card.img")
    fat_image(image, 8 << 20)
    put_bytes(home, image, "note.txt", b"put by mtools\n")
    program = MOUNT + """\
try:
    with open('/sd/new.txt', 'w') as f:
        f.write('x' * 5000)
    print('no error')
except OSError as e:
    print('OSError', e.errno)
# The volume's cached sectors that the card refused stay unwritten: a fresh mount reads the card again.
storage.umount('/sd')
storage.mount(storage.VfsFat(sd), '/sd')
print(open('/sd/note.txt').read(), end='')
"""
    out = check_run(run_program(ONDREL, home, program, wiring_file(home, image, write_error=True)))
    assert out == "OSError 5\nput by mtools\n", out
    assert mtools("mdir", "-b", "-i", image, "::").decode().split() == ["::/note.txt"]  # nothing of new.txt reached the card


def test_an_error_token_on_a_block_read_fails_that_read_only(home):
    image = os.path.join(home, "card.img")
    fat_image(image, 16 << 20)
    payload = random.Random(7).randbytes(100000)
    put_bytes(home, image, "put.bin", payload)
    program = MOUNT + """\
print('mounted')
input()
def total():
    n = 0
    with open('/sd/put.bin', 'rb') as f:
        while True:
            chunk = f.read(4096)
            if not chunk:
                return n
            n += sum(chunk)
try:
    print(total())
except OSError as e:
    print('OSError', e.errno)
print(total())
"""
    board = Board(home, program, wiring_file(home, image))
    board.expect("mounted")
    board.control.request("sd_faults", device="sd", read_error_block=board.control.request(
        "sd_status", device="sd")["blocks_read"] + 20)
    board.type_line()
    board.expect("\nOSError 5\n%d" % sum(payload))
    board.finish()


GARBAGE_PROGRAM = """\
import board, os, sdcardio, storage
sd = sdcardio.SDCard(board.SPI(), board.%s)
def attempt(what, fn):
    try:
        fn()
        print(what, 'ok')
    except OSError as e:
        print(what, 'OSError', e.errno)
def mount():
    storage.mount(storage.VfsFat(sd), '/sd')
def read_all():
    for name in os.listdir('/sd'):
        with open('/sd/' + name, 'rb') as f:
            f.read()
def write():
    with open('/sd/new.bin', 'wb') as f:
        f.write(bytes(20000))
attempt('mount', mount)
attempt('read', read_all)
attempt('write', write)
print('code.py' in os.listdir('/'))
""" % CS_BOARD_NAME


def test_garbage_in_the_boot_sector_or_the_fat_gives_oserror(home):
    rng = random.Random(18)
    image = os.path.join(home, "card.img")
    # Every byte garbage: no filesystem at mount.
    with open(image, "wb") as f:
        f.write(rng.randbytes(8 << 20))
    out = check_run(run_program(ONDREL, home, GARBAGE_PROGRAM, wiring_file(home, image))).splitlines()
    assert out[0] == "mount OSError 19" and out[-1] == "True", out

    # A boot sector whose signature stands but whose parameters are garbage.
    fat_image(image, 8 << 20)
    with open(image, "r+b") as f:
        f.seek(11)
        f.write(rng.randbytes(51))
    out = check_run(run_program(ONDREL, home, GARBAGE_PROGRAM, wiring_file(home, image))).splitlines()
    assert out[0] == "mount OSError 19" and out[-1] == "True", out

    # A sound boot sector over FATs of garbage, with files whose chains run through them.
    fat_image(image, 8 << 20, "-F", "16", "-s", "1")
    for i in range(3):
        put_bytes(home, image, f"f{i}.bin", rng.randbytes(30000))
    with open(image, "r+b") as f:
        boot = f.read(512)
        reserved = int.from_bytes(boot[14:16], "little")
        fats = boot[16]
        fat_sectors = int.from_bytes(boot[22:24], "little")
        f.seek(reserved * 512 + 4)  # keep the two reserved entries
        f.write(rng.randbytes(fats * fat_sectors * 512 - 4))
    out = check_run(run_program(ONDREL, home, GARBAGE_PROGRAM, wiring_file(home, image))).splitlines()
    assert out[0] == "mount ok", out
    assert out[1] == "read OSError 5", out
    assert out[-1] == "True", out


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "sdcard_faults"))
