"""What the SD card board tests share: card images made by the host's own tools (mkfs.fat, mkfs.exfat, an
MBR written here), a wiring file with the card on the SPI bus, `ondrel run` of a program with that wiring,
and the host's view of the image (mtools, fsck.fat / fsck.exfat)."""
import os
import struct
import subprocess

# The card's chip select in the wiring files and the programs.
CS_BOARD_NAME = "D10"

# Mounts the card at /sd (the program then uses `sd` and `vfs`).
MOUNT = """\
import board, os, sdcardio, storage
sd = sdcardio.SDCard(board.SPI(), board.%s)
vfs = storage.VfsFat(sd)
storage.mount(vfs, "/sd")
""" % CS_BOARD_NAME


def sparse_file(path, size):
    with open(path, "wb") as f:
        f.truncate(size)


def fat_image(path, size, *extra):
    """A whole-disk FAT volume (no partition table), as mkfs.fat makes it."""
    sparse_file(path, size)
    subprocess.run(["mkfs.fat", *extra, path], check=True, capture_output=True, timeout=120)


def partitioned_fat_image(path, size, start_sector=2048):
    """A card as they come from the shop: an MBR with one FAT32-LBA partition from `start_sector` on."""
    sparse_file(path, size)
    sectors = size // 512 - start_sector
    entry = struct.pack("<B3sB3sII", 0, b"\xff\xff\xfe", 0x0C, b"\xff\xff\xfe", start_sector, sectors)
    with open(path, "r+b") as f:
        f.seek(446)
        f.write(entry)
        f.seek(510)
        f.write(b"\x55\xaa")
    subprocess.run(["mkfs.fat", "-F", "32", "--offset", str(start_sector), path, str(sectors // 2)], check=True,
                   capture_output=True, timeout=120)
    return start_sector * 512


def exfat_image(path, size):
    sparse_file(path, size)
    subprocess.run(["mkfs.exfat", path], check=True, capture_output=True, timeout=120)


def wiring_file(home, image, **keys):
    """A wiring file with the card on the SPI bus; `keys` become further keys of its entry."""
    path = os.path.join(home, "wiring.toml")
    lines = ["[[spi]]", 'name = "sd"', 'model = "sd_card"', f'cs = "{CS_BOARD_NAME}"', f'image = "{image}"']
    for key, value in keys.items():
        lines.append(f"{key} = {str(value).lower() if isinstance(value, bool) else value}")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def run_program(ondrel, home, source, wiring, *args, timeout=120, stdin=None):
    program = os.path.join(home, "code_under_test.py")
    with open(program, "w") as f:
        f.write(source)
    return subprocess.run([ondrel, "run", "--wiring", wiring, *args, program], capture_output=True,
                          timeout=timeout, input=stdin, env=dict(os.environ, ONDREL_HOME=home))


def check_run(proc):
    assert proc.returncode == 0, f"exit {proc.returncode}\n{proc.stdout.decode(errors='replace')}\n" \
                                 f"{proc.stderr.decode(errors='replace')}"
    return proc.stdout.decode()


def mtools(*args):
    return subprocess.run(args, check=True, capture_output=True, timeout=120,
                          env=dict(os.environ, MTOOLS_SKIP_CHECK="1")).stdout


def image_spec(image, offset=0):
    return f"{image}@@{offset}" if offset else image


def mcopy_out(image, name, offset=0):
    return mtools("mtype", "-i", image_spec(image, offset), "::" + name)


def mcopy_in(image, host_path, name, offset=0):
    mtools("mcopy", "-i", image_spec(image, offset), host_path, "::" + name)


def put_bytes(home, image, name, data, offset=0):
    """Puts a file holding `data` on the image with mtools (through a host file in `home`)."""
    path = os.path.join(home, "put-" + name.replace("/", "-"))
    with open(path, "wb") as f:
        f.write(data)
    mcopy_in(image, path, name, offset)


def fsck_fat(image, offset=0, size=None):
    """fsck.fat -n of the volume (copied out of its partition first when it has an offset)."""
    target = image
    if offset:
        target = image + ".part"
        with open(image, "rb") as src, open(target, "wb") as dst:
            src.seek(offset)
            remaining = size - offset
            while remaining > 0:
                chunk = src.read(min(remaining, 1 << 20))
                if not chunk:
                    break
                dst.write(chunk)
                remaining -= len(chunk)
    proc = subprocess.run(["fsck.fat", "-n", target], capture_output=True, text=True, timeout=120)
    if offset:
        os.unlink(target)
    assert proc.returncode == 0, f"fsck.fat exit {proc.returncode}:\n{proc.stdout}{proc.stderr}"


def fsck_exfat(image):
    proc = subprocess.run(["fsck.exfat", "-n", image], capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, f"fsck.exfat exit {proc.returncode}:\n{proc.stdout}{proc.stderr}"
