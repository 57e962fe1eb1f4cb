#!/usr/bin/env python3
"""Checks that the firmware's layers stay apart, on a configured build folder.

1. Include discipline, as build errors: for each layer, a probe file that includes a header the layer may
   not use is compiled with that layer's own compile command (taken from compile_commands.json) and must
   fail because the header is not found; a probe of a header it may use must compile.
2. The core's one outward interface: every symbol the core library needs from outside is one of the
   interface's hv_hal_* functions and objects, the board's module tables, or the C and C++ libraries.
3. Host programs of the core (hvb-cross) contain no RTOS, USB, NBD or supervisor code.

On the Cortex-M33 build (cmake/arm-none-eabi.cmake) the layers are the core and its bare-metal port
(ports/m33-qemu), which sees the core, the pool allocator and the firmware's identity texts only.

Usage: check_layers.py BUILD_DIR
"""
import json
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile

# layer: (a source of the layer whose compile command stands for it, headers it may include, headers it
# may not). Paths are as the code writes them.
LAYERS = {
    "core": ("py/obj.cpp",
             ["py/obj.h", "py/hal.h", "supervisor/shared/translate/translate.h"],
             ["supervisor/serial.h", "supervisor/port.h", "extmod/vfs.h", "shared/readline/readline.h",
              "shared-module/os/__init__.h", "common-hal/microcontroller/Pin.h", "rtos/kernel.h",
              "lib/fatfs/ff.h", "ports/zephyr-ondrel/supervisor/port_heap.h", "sim/rtos/sim.h"]),
    "fatfs": ("lib/fatfs/ff.cpp",
              ["lib/fatfs/ff.h"],
              ["py/obj.h", "supervisor/port.h", "rtos/kernel.h"]),
    "fs": ("extmod/vfs.cpp",
           ["extmod/vfs.h", "extmod/vfs_system.h", "py/obj.h", "lib/fatfs/ff.h", "shared/timeutils/timeutils.h"],
           ["supervisor/filesystem.h", "supervisor/port.h", "shared-module/os/__init__.h",
            "common-hal/microcontroller/Pin.h", "rtos/kernel.h", "ports/zephyr-ondrel/supervisor/port_heap.h",
            "sim/rtos/sim.h"]),
    "runtime": ("supervisor/shared/serial.cpp",
                ["supervisor/port.h", "shared/readline/readline.h", "shared-module/os/__init__.h",
                 "common-hal/microcontroller/Pin.h", "extmod/vfs.h", "py/obj.h"],
                ["rtos/kernel.h", "rtos/device.h", "ports/zephyr-ondrel/supervisor/port_heap.h",
                 "sim/rtos/sim.h", "tools/host_hal/host_hal.h"]),
    "port": ("ports/zephyr-ondrel/supervisor/port.cpp",
             ["rtos/kernel.h", "supervisor/port.h", "ports/zephyr-ondrel/supervisor/port_heap.h"],
             ["sim/rtos/sim.h", "sim/devices/nor_flash.h", "tools/host_hal/host_hal.h"]),
}

# The layers of the Cortex-M33 build, as above.
M33_LAYERS = {
    "core": LAYERS["core"],
    "m33 port": ("ports/m33-qemu/hal.cpp",
                 ["py/obj.h", "py/hal.h", "lib/tlsf/tlsf.h", "board_identity.h", "ports/m33-qemu/board.h"],
                 ["supervisor/port.h", "supervisor/serial.h", "extmod/vfs.h", "shared/readline/readline.h",
                  "common-hal/microcontroller/Pin.h", "rtos/kernel.h", "sim/rtos/sim.h", "lib/fatfs/ff.h",
                  "tools/host_hal/host_hal.h", "ports/zephyr-ondrel/supervisor/port_heap.h"]),
}

# What the core may need from outside itself besides its interface: the C, math and C++ support libraries.
LIBRARY_SYMBOL = re.compile(
    r"^(_|mem|str|f|abort|qsort|malloc|free|calloc|realloc|aligned_alloc|snprintf|vsnprintf|sprintf|printf|"
    r"puts|putchar|isspace|isdigit|isalpha|exit|atexit|abs|labs|div|ldiv|__)"
    r"|^(sin|cos|tan|asin|acos|atan|atan2|sinh|cosh|tanh|asinh|acosh|atanh|exp|expm1|log|log2|log10|log1p|"
    r"pow|sqrt|cbrt|sincos|ceil|floor|trunc|round|nearbyint|rint|lgamma|tgamma|erf|erfc|hypot|copysign|nan|ldexp|"
    r"frexp|modf|remainder|nextafter|scalbn|ilogb|logb)f?$"
    r"|^operator |^std::|^vtable|^typeinfo|^guard variable")
CORE_INTERFACE = re.compile(r"^hv_hal_|^hv_builtin_module_map$|^hv_builtin_extensible_module_map$")


def compile_command(build: pathlib.Path, source: str) -> list:
    for entry in json.loads((build / "compile_commands.json").read_text()):
        if entry["file"].endswith("/" + source):
            return entry["directory"], shlex.split(entry["command"])
    raise SystemExit(f"check_layers: {source} is not in the compile database")


def probe(directory: str, command: list, header: str, tmp: pathlib.Path) -> tuple:
    src = tmp / "probe.cpp"
    src.write_text(f'#include "{header}"\n')
    args = []
    skip = False
    for a in command:
        if skip:
            skip = False
            continue
        if a in ("-o", "-c", "-MF", "-MT"):
            skip = True
            continue
        if a.endswith(".cpp") or a in ("-MD",):
            continue
        args.append(a)
    r = subprocess.run(args + ["-fsyntax-only", str(src)], cwd=directory, capture_output=True, text=True)
    return r.returncode == 0, r.stderr


def is_m33_build(build: pathlib.Path) -> bool:
    return "ports/m33-qemu/hal.cpp" in (build / "compile_commands.json").read_text()


def check_includes(build: pathlib.Path) -> list:
    failures = []
    with tempfile.TemporaryDirectory() as t:
        tmp = pathlib.Path(t)
        for layer, (source, allowed, forbidden) in (M33_LAYERS if is_m33_build(build) else LAYERS).items():
            directory, command = compile_command(build, source)
            for h in allowed:
                ok, err = probe(directory, command, h, tmp)
                if not ok:
                    failures.append(f"{layer}: may include {h}, but it does not compile:\n{err}")
            for h in forbidden:
                ok, err = probe(directory, command, h, tmp)
                if ok:
                    failures.append(f"{layer}: must not see {h}, but it compiles")
                elif "No such file or directory" not in err:
                    failures.append(f"{layer}: {h} fails for another reason than not being found:\n{err}")
    return failures


def symbols(path: pathlib.Path, *flags, nm="nm") -> set:
    out = subprocess.run([nm, "-C", "--format=posix", *flags, str(path)], capture_output=True, text=True,
                         check=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split(" ")
        if len(parts) >= 2 and not line.endswith(":"):
            names.add(re.sub(r"\(.*", "", parts[0]))
    return names


def check_core_interface(build: pathlib.Path) -> list:
    lib = build / "libondrel_core.a"
    nm = "arm-none-eabi-nm" if is_m33_build(build) else "nm"
    needed = symbols(lib, "--undefined-only", nm=nm) - symbols(lib, "--defined-only", nm=nm)
    outside = sorted(s for s in needed if not CORE_INTERFACE.search(s) and not LIBRARY_SYMBOL.search(s))
    return [f"core: needs {s} from outside its interface" for s in outside]


def check_host_tools(build: pathlib.Path) -> list:
    failures = []
    if is_m33_build(build):
        return failures
    banned = re.compile(r"usb|nbd|^k_|^sim_|^port_|^serial_|^supervisor_|^filesystem_|^rtos_|^hv_vfs_", re.I)
    for tool in [build / "tools" / "hvb-cross" / "hvb-cross"]:
        for s in sorted(symbols(tool, "--defined-only")):
            if banned.search(s):
                failures.append(f"{tool.name}: links {s}, which is not the core's")
    return failures


def main() -> int:
    build = pathlib.Path(sys.argv[1]).resolve()
    failures = check_includes(build) + check_core_interface(build) + check_host_tools(build)
    for f in failures:
        print("check_layers:", f)
    if not failures:
        print("check_layers: the layers are apart")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
