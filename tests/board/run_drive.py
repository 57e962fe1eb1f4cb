#!/usr/bin/env python3
"""`ondrel run` puts its program on a fresh drive: the kept flash image (--flash) holds the files a run
wrote, as mtools reads them and `fsck.fat -n` finds clean; --add puts host files and trees beside code.py;
a second run on the same image starts from a fresh drive again; a reset of the board ends the run; bad
arguments fail before power-up.

The flash image is the chip's contents: the FAT volume starts at its first byte (the partition table in
front of it is made up by the firmware for the USB host), so mtools reads it with `-i IMAGE`.

Usage: run_drive.py <ondrel>   (needs mtools and dosfstools)
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from side_by_side import run_tests  # noqa: E402

ONDREL = sys.argv[1]

BIG = bytes(range(256)) * 300  # 76800 bytes: more than 64 KiB

WRITER = """\
import os
import helper
os.mkdir('/data')
os.mkdir('/data/deep')
chunk = bytes(range(256))
with open('/data/deep/big.bin', 'wb') as f:
    for i in range(300):
        f.write(chunk)
for i in range(5):
    with open('/data/n%d.txt' % i, 'w') as f:
        f.write(('file %d\\n' % i) * (i + 1))
with open('/top.txt', 'w') as f:
    f.write(open('/notes/renamed.txt').read().upper())
print('wrote', len(os.listdir('/data')), helper.answer())
"""


def run(*args, env_home, check=True):
    proc = subprocess.run([ONDREL, "run", *args], capture_output=True, timeout=60,
                          env=dict(os.environ, ONDREL_HOME=env_home))
    if check and proc.returncode != 0:
        raise AssertionError(f"ondrel run {args}: exit {proc.returncode}\n{proc.stdout!r}\n{proc.stderr!r}")
    return proc


def mtools(*args):
    return subprocess.run(args, check=True, capture_output=True, timeout=60,
                          env=dict(os.environ, MTOOLS_SKIP_CHECK="1")).stdout


def fsck(image):
    proc = subprocess.run(["fsck.fat", "-n", image], capture_output=True, text=True, timeout=60)
    assert proc.returncode == 0, f"fsck.fat exit {proc.returncode}:\n{proc.stdout}{proc.stderr}"


def test_written_files_read_by_mtools(home):
    image = os.path.join(home, "kept.img")
    program = os.path.join(home, "writer.py")
    with open(program, "w") as f:
        f.write(WRITER)
    lib = os.path.join(home, "lib")
    os.mkdir(lib)
    with open(os.path.join(lib, "helper.py"), "w") as f:
        f.write("def answer():\n    return 42\n")
    notes = os.path.join(home, "notes.txt")
    with open(notes, "w") as f:
        f.write("added from the host\n")
    proc = run(program, "--flash", image, "--add", lib, "--add", notes + ":/notes/renamed.txt", env_home=home,
               check=False)
    # /notes does not exist: the second --add fails before power-up, and nothing runs.
    assert proc.returncode == 2 and proc.stdout == b"", proc
    assert b"/notes/renamed.txt" in proc.stderr, proc.stderr

    with open(program, "w") as f:
        f.write(WRITER.replace("/notes/renamed.txt", "/renamed.txt"))
    proc = run(program, "--flash", image, "--add", lib, "--add", notes + ":/renamed.txt", env_home=home)
    assert proc.stdout == b"wrote 6 42\n", proc.stdout

    vol = image
    assert mtools("mtype", "-i", vol, "::/data/deep/big.bin") == BIG
    for i in range(5):
        assert mtools("mtype", "-i", vol, "::/data/n%d.txt" % i) == (b"file %d\n" % i) * (i + 1)
    assert mtools("mtype", "-i", vol, "::/top.txt") == b"ADDED FROM THE HOST\n"
    with open(program, "rb") as f:
        assert mtools("mtype", "-i", vol, "::/code.py") == f.read()
    assert mtools("mtype", "-i", vol, "::/lib/helper.py") == b"def answer():\n    return 42\n"
    assert mtools("mtype", "-i", vol, "::/renamed.txt") == b"added from the host\n"
    assert mtools("mtype", "-i", vol, "::/boot_out.txt").startswith(b"Quenmark Ondrel ")
    listing = mtools("mdir", "-/", "-b", "-i", vol, "::").decode()
    for name in ("::/data/deep/big.bin", "::/data/n4.txt", "::/lib/helper.py", "::/settings.toml"):
        assert name in listing, listing
    fsck(image)

    # The same image for another run: a fresh drive again, without the last run's files.
    other = os.path.join(home, "lister.py")
    with open(other, "w") as f:
        f.write("import os\nprint(sorted(os.listdir('/')))\n")
    proc = run(other, "--flash", image, env_home=home)
    assert proc.stdout == (b"['.Trash-1000', '.Trashes', '.fseventsd', '.metadata_never_index', 'boot_out.txt', "
                           b"'code.py', 'lib', 'sd', 'settings.toml']\n"), proc.stdout
    fsck(image)


def test_code_file_and_boot_py_from_the_drive(home):
    # An added boot.py runs at power-up (before the USB console is up: its output goes to boot_out.txt);
    # a traceback names the code file on the drive.
    boot = os.path.join(home, "boot.py")
    with open(boot, "w") as f:
        f.write("print('boot says hello')\n")
    program = os.path.join(home, "fails.py")
    with open(program, "w") as f:
        f.write("print('before')\nraise ValueError('on line 2')\n")
    image = os.path.join(home, "flash.img")
    proc = run(program, "--add", boot, "--flash", image, env_home=home, check=False)
    assert proc.returncode == 1, proc
    assert proc.stdout == (b"before\nTraceback (most recent call last):\n  File \"code.py\", line 2, in <module>\n"
                           b"ValueError: on line 2\n"), proc.stdout
    assert mtools("mtype", "-i", image, "::/boot_out.txt").endswith(b"boot.py output:\r\nboot says hello\r\n")
    transcript = run(program, "--transcript", env_home=home, check=False).stdout
    assert transcript.startswith(b"\x1b[2K\x1b[0Gcode.py output:\r\n"), transcript
    assert transcript.endswith(b"\r\nCode done running.\r\n"), transcript[-80:]


def test_reset_ends_the_run(home):
    # storage.erase_filesystem makes a fresh drive and resets the board: the run is over then (the board
    # does not start over with the program), and the image holds the fresh drive.
    program = os.path.join(home, "erase.py")
    with open(program, "w") as f:
        f.write("import storage\nprint('erasing')\nstorage.erase_filesystem()\nprint('not reached')\n")
    image = os.path.join(home, "flash.img")
    proc = run(program, "--flash", image, env_home=home)
    assert proc.stdout == b"erasing\n", proc
    assert b"the board was reset" in proc.stderr, proc.stderr
    assert mtools("mtype", "-i", image, "::/code.py") == b'print("Hello World!")\n'
    fsck(image)


def test_bad_arguments(home):
    for args, text in [
        (["missing.py"], b"cannot read missing.py"),
        ([os.path.join(home, "p.py"), "--add", os.path.join(home, "nothing-here")], b"nothing-here"),
        ([os.path.join(home, "p.py"), "--flash", os.path.join(home, "p.py")], b"not an image"),
    ]:
        with open(os.path.join(home, "p.py"), "w") as f:
            f.write("print('never')\n")
        proc = run(*args, env_home=home, check=False)
        assert proc.returncode == 2 and proc.stdout == b"" and text in proc.stderr, (args, proc)
    # The image that was not one is left as it was.
    with open(os.path.join(home, "p.py")) as f:
        assert f.read() == "print('never')\n"


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "ondrel run's drive"))
