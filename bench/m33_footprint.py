#!/usr/bin/env python3
"""The firmware's footprint in the board's flash, from the Cortex-M33 build (tools/m33 build).

Sizes are what each archive member (an object file of a layer's library) puts in flash: code, read-only
data and the initial values of data (arm-none-eabi-size -A, by section). They are taken before the link
drops unreached functions, so a member shows all it holds; the image QEMU runs is the linked figure at the
end (after --gc-sections), beside the board's 1 MiB of internal flash.

Rows: the interpreter core, its compiler, each built-in module of the core, the interned strings (the
constant pools of qstr.cpp) and the compressed messages (the message texts and their decoder's
dictionary); then the firmware above the core, built for the M33 but linked only on the board (the FAT
engine, the filesystem glue, the supervisor and runtime, each native module of the board), with the
display, audio and Bluetooth families as they land.

Usage: bench/m33_footprint.py [--build DIR]   (default build-m33; builds it first)
"""
import argparse
import collections
import pathlib
import re
import subprocess
import sys

FLASH_BYTES = 1024 * 1024
ROOT = pathlib.Path(__file__).resolve().parent.parent

# The core's compiler: lexer, parser, scope analysis, compiler, bytecode emitter, disassembler.
COMPILER = {"reader", "lexer", "lexer_file", "parse", "parsenumbase", "scope", "emitcommon", "emitbc", "emitglue",
            "compile", "showbc"}
# Families of the board's native modules, by module folder name.
FAMILIES = {
    "display": re.compile(r"display|^framebufferio$|^terminalio$|^fontio$|^vectorio$|^bitmaptools$"),
    "audio": re.compile(r"^audio|^synthio$"),
    "Bluetooth": re.compile(r"^_?bleio$"),
}
REGISTER = re.compile(r"HV_REGISTER(?:_EXTENSIBLE)?_MODULE\((\w+),")


def flash_sections(obj: pathlib.Path) -> dict:
    """Bytes in flash of one object, by kind: text, rodata, data."""
    out = subprocess.run(["arm-none-eabi-size", "-A", str(obj)], capture_output=True, text=True, check=True).stdout
    sizes = collections.Counter()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) != 3 or not parts[1].isdigit():
            continue
        name, size = parts[0], int(parts[1])
        if name.startswith(".text") or name.startswith(".ARM.ex"):
            sizes["text"] += size
        elif name.startswith(".rodata"):
            sizes["rodata"] += size
        elif name.startswith(".data") or name.startswith(".init_array"):
            sizes["data"] += size
    return sizes


def message_sections(obj: pathlib.Path) -> int:
    """The compressed messages in the message decoder's object: the message texts and the dictionary."""
    out = subprocess.run(["arm-none-eabi-size", "-A", str(obj)], capture_output=True, text=True, check=True).stdout
    return sum(int(p[1]) for p in (line.split() for line in out.splitlines())
               if len(p) == 3 and p[1].isdigit() and p[0].startswith(".rodata"))


def c_library_in_image(map_file: pathlib.Path) -> int:
    """Bytes of flash that the C, maths and compiler support libraries put in the linked image (its map)."""
    text = map_file.read_text(errors="replace")
    text = text[text.index("Linker script and memory map"):]
    total = 0
    section = ""
    for line in text.splitlines():
        m = re.match(r"^ (\.\S+)(?:\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+))?$", line)
        if m:
            section = m.group(1)
            if m.group(2) is None:
                continue
            size, origin = int(m.group(3), 16), m.group(4)
        else:
            m = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)$", line)
            if not m:
                continue
            size, origin = int(m.group(2), 16), m.group(3)
        in_flash = re.match(r"\.(text|rodata|data|ARM\.ex|init_array)", section)
        if in_flash and re.search(r"/lib(c|m|g|gcc|nosys|stdc\+\+)\.a\(", origin):
            total += size
    return total


def members(build: pathlib.Path, library: str) -> list:
    """(source path relative to the tree, object file) of each member of a layer's library."""
    base = build / "CMakeFiles" / f"{library}.dir"
    if not base.is_dir():
        base = next(build.rglob(f"{library}.dir"))
    found = []
    for obj in sorted(base.rglob("*.obj")):
        rel = obj.relative_to(base).as_posix()[:-len(".obj")]
        found.append((rel.replace("__/", "../"), obj))
    return found


def registered(source: pathlib.Path) -> list:
    return REGISTER.findall(source.read_text(errors="replace")) if source.exists() else []


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=str(ROOT / "build-m33"))
    args = ap.parse_args()
    build = pathlib.Path(args.build).resolve()
    subprocess.run([str(ROOT / "tools" / "m33"), "--build", str(build), "build"], check=True, stdout=subprocess.DEVNULL)

    rows = collections.OrderedDict()

    def add(group, sizes):
        rows.setdefault(group, collections.Counter()).update(sizes)

    for rel, obj in members(build, "ondrel_core"):
        stem = pathlib.Path(rel).name.split(".")[0]
        sizes = flash_sections(obj)
        if stem == "qstr":
            add("interned strings", {"rodata": sizes.pop("rodata", 0)})
        elif stem == "translate":
            messages = message_sections(obj)
            add("compressed messages", {"rodata": messages})
            sizes["rodata"] -= messages
        modules = registered(ROOT / rel) if stem != "objmodule" else []
        if stem.startswith("modbuiltins"):
            modules = ["builtins"]
        if stem in COMPILER:
            add("compiler", sizes)
        elif modules:
            add("core module " + ", ".join(sorted(modules)), sizes)
        else:
            add("core", sizes)
    core_groups = list(rows)
    for rel, obj in members(build, "ondrel_m33_port"):
        add("port (QEMU mps2-an505)", flash_sections(obj))
    for rel, obj in members(build, "ondrel_tlsf"):
        add("pool allocator (TLSF)", flash_sections(obj))

    board = collections.OrderedDict()
    for library, label in (("ondrel_fatfs", "FAT engine"), ("ondrel_fs", "filesystem glue")):
        for rel, obj in members(build, library):
            board.setdefault(label, collections.Counter()).update(flash_sections(obj))
    families = {name: collections.Counter() for name in FAMILIES}
    family_modules = {name: [] for name in FAMILIES}
    for rel, obj in members(build, "ondrel_runtime"):
        m = re.match(r"shared-(?:bindings|module)/([^/]+)/", rel)
        sizes = flash_sections(obj)
        if not m:
            board.setdefault("supervisor and runtime", collections.Counter()).update(sizes)
            continue
        module = m.group(1)
        family = next((f for f, pattern in FAMILIES.items() if pattern.search(module)), None)
        if family:
            families[family].update(sizes)
            if module not in family_modules[family]:
                family_modules[family].append(module)
        board.setdefault(f"board module {module}", collections.Counter()).update(sizes)

    def line(name, sizes):
        total = sizes["text"] + sizes["rodata"] + sizes["data"]
        print(f"  {name:<56} {sizes['text']:>8} {sizes['rodata']:>8} {sizes['data']:>6} {total:>8}"
              f" {100 * total / FLASH_BYTES:>6.2f}%")
        return total

    header = f"  {'':<56} {'code':>8} {'rodata':>8} {'data':>6} {'flash':>8} {'of 1MiB':>7}"
    print("Cortex-M33 build (arm-none-eabi-gcc -Os, -mcpu=cortex-m33 -mthumb -mfpu=fpv5-sp-d16), bytes in flash")
    print("\nThe image run under QEMU: the core, its compiler and modules, and the bare-metal port")
    print(header)
    image_members = 0
    for group in core_groups + [g for g in rows if g not in core_groups]:
        image_members += line(group, rows[group])
    print(f"  {'members in all':<56} {'':>8} {'':>8} {'':>6} {image_members:>8} {100 * image_members / FLASH_BYTES:>6.2f}%")

    print("\nThe firmware above the core, built for the M33 (linked on the board only)")
    print(header)
    board_total = 0
    for group, sizes in board.items():
        board_total += line(group, sizes)
    print(f"  {'members in all':<56} {'':>8} {'':>8} {'':>6} {board_total:>8} {100 * board_total / FLASH_BYTES:>6.2f}%")
    print("\nModule families as they land (their board modules above)")
    for family, sizes in families.items():
        if family_modules[family]:
            line(f"{family}: {', '.join(family_modules[family])}", sizes)
        else:
            print(f"  {family + ':':<56} not built yet")

    elf = build / "ports" / "m33-qemu" / "ondrel-m33.elf"
    out = subprocess.run(["arm-none-eabi-size", "-A", str(elf)], capture_output=True, text=True, check=True).stdout
    linked = sum(int(p[1]) for p in (l.split() for l in out.splitlines())
                 if len(p) == 3 and p[1].isdigit() and p[0] in (".text", ".ARM.exidx", ".ARM.extab", ".init_array", ".data"))
    libc = c_library_in_image(elf.with_suffix(".map"))
    print(f"\nLinked image (ondrel-m33.elf, after --gc-sections): {linked} bytes of flash, "
          f"{100 * linked / FLASH_BYTES:.2f}% of the board's 1 MiB ({FLASH_BYTES - linked} left);")
    print(f"  of it the C library, maths and compiler support (newlib, libm, libgcc): {libc} bytes")
    estimate = image_members + board_total
    print(f"The core's members and the firmware above it together: {estimate} bytes, "
          f"{100 * estimate / FLASH_BYTES:.2f}% of 1 MiB (before the link; without the RTOS and the board's port)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
