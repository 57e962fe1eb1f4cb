#!/usr/bin/env python3
"""MessagePack and JSON on the simulated board against independent implementations on the host: Python's
msgpack package and CPython's json module.

- Board to host: the board packs a table of values covering every type and size class its packer writes;
  the host unpacks each item with msgpack and compares it with the value it asked for.
- Host to board: msgpack packs values in every form the format has (the host's own choice of form, and
  forms written out by hand where msgpack would pick a shorter one); the board unpacks each item and packs
  it again, and the host unpacks that with msgpack and compares it with the original value.
- JSON both ways the same: the board's json.dumps text parses with json.loads to the value; CPython's
  json.dumps text (compact, indented, ASCII-only or not) loads on the board, which writes it back out.

Floats are compared at the board's precision: single precision with the two lowest mantissa bits dropped
(refilled from the two bits above them when read). The board has about 70 KB of heap, holding both an item and
its packed bytes, so the board writes items of up to 20000 bytes: the 4-byte length forms (65536 bytes or
items and more) are only read on the board.

Usage: data_interop.py <ondrel>
"""
import ctypes
import json
import math
import os
import re
import struct
import subprocess
import sys
import tempfile

try:
    import msgpack
except ImportError:  # pyenv's interpreter beside Debian's python3-msgpack
    sys.path.append("/usr/lib/python3/dist-packages")
    import msgpack


def board_float(x: float) -> float:
    """x as the board holds it: the nearest single, its two low mantissa bits replaced by bits 2-3."""
    single = ctypes.c_float(x).value
    if math.isnan(single):
        return single
    (bits,) = struct.unpack("<I", struct.pack("<f", single))
    bits = (bits & ~3) | ((bits >> 2) & 3)
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def at_board_precision(v):
    """The value with every float as the board holds it and every tuple a list (both pack as arrays)."""
    if isinstance(v, float):
        return board_float(v)
    if isinstance(v, msgpack.ExtType):  # a named tuple
        return ["ext", v.code, bytes(v.data)]
    if isinstance(v, (list, tuple)):
        return [at_board_precision(x) for x in v]
    if isinstance(v, dict):
        return {at_board_precision(k): at_board_precision(x) for k, x in v.items()}
    return v


def host_unpack(packed: bytes):
    """msgpack's reading of one item; extension items become ["ext", code, data] (msgpack's ExtType takes
    no negative codes)."""
    return msgpack.unpackb(packed, raw=False, strict_map_key=False, ext_hook=lambda c, d: ["ext", c, d])


def same(a, b) -> bool:
    """Equality that also holds for NaN and tells bool from int and bytes from str."""
    if type(a) is not type(b):
        return False
    if isinstance(a, float):
        return (math.isnan(a) and math.isnan(b)) or (a == b and math.copysign(1, a) == math.copysign(1, b))
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    return a == b


def run_board(ondrel: str, program: str) -> list:
    with tempfile.TemporaryDirectory(prefix="ondrel-interop-") as home:
        prog = os.path.join(home, "prog.py")
        with open(prog, "w") as f:
            f.write(program)
        proc = subprocess.run([ondrel, "run", prog], capture_output=True, timeout=120,
                              env=dict(os.environ, ONDREL_HOME=home))
    out = re.sub(r"\x1b\][^\x1b]*\x1b\\", "", proc.stdout.decode(errors="replace")).replace("\r\n", "\n")
    if proc.returncode != 0 or "Traceback" in out:
        raise AssertionError(f"board run failed (exit {proc.returncode}):\n{out}\n{proc.stderr.decode()}")
    return [line for line in out.split("\n") if line.startswith("=")]


def board_line(out: list, tag: str):
    """The text the board printed after "=<tag> ", or None."""
    return next((x[len(tag) + 2:] for x in out if x.startswith(f"={tag} ")), None)


def board_json(out: list, tag: str, what: str, failures: list):
    """What CPython's json reads from the board's line "=<tag> ...", or None with the failure noted."""
    text = board_line(out, tag)
    if text is None:
        failures.append(f"{what}: no output")
        return None
    try:
        return json.loads(text)
    except ValueError as e:
        failures.append(f"{what}: the board wrote {text[:80]!r}, which does not parse: {e}")
        return None


# ---- Board to host: values as board source text, each with the value the host expects ----
# Integer edges of each form the board writes (fixint, int8, int16, int32), strings and binary data at the
# edges of their length forms, ExtType at every fixed size and the sized forms, array and map counts at
# the compact and 2-byte forms, floats, and the immediates.
BOARD_VALUES = [
    "0", "1", "127", "128", "255", "256", "32767", "32768", "65535", "65536", "2**30 - 1",
    "-1", "-31", "-32", "-33", "-128", "-129", "-32768", "-32769", "-2**30",
    "''", "'a'", "'é€😀'", "'x' * 31", "'x' * 32", "'y' * 255", "'y' * 256", "'z' * 20000",
    "b''", "b'\\x00\\xff'", "bytes(range(256)) * 40", "bytes(256)", "bytearray(b'abc')",
    "bytes(20000)", "memoryview(b'view')", "__import__('array').array('h', [1, -2, 3])",
    "msgpack.ExtType(1, b'a')", "msgpack.ExtType(2, b'ab')", "msgpack.ExtType(3, b'abcd')",
    "msgpack.ExtType(4, b'12345678')", "msgpack.ExtType(5, bytes(16))", "msgpack.ExtType(6, b'')",
    "msgpack.ExtType(7, b'abc')", "msgpack.ExtType(127, bytes(255))", "msgpack.ExtType(0, bytes(256))",
    "msgpack.ExtType(8, bytes(20000))",
    "[]", "[1, [2, [3, []]]]", "list(range(15))", "list(range(16))", "(1, 'two', 3.0)", "[None] * 3000",
    "{}", "{'a': 1}", "{i: i for i in range(15)}", "{str(i): [i] for i in range(16)}",
    "{i: None for i in range(1000)}", "{1.5: b'x', None: True}",
    "1.5", "0.1", "-2.75e10", "1e-30", "3.4e38", "float('inf')", "float('-inf')", "float('nan')", "-0.0",
    "None", "True", "False",
]


def host_value(text: str):
    value = eval(text, {"msgpack": msgpack})  # noqa: S307 - the table above
    if isinstance(value, (bytearray, memoryview)):
        return bytes(value)
    if type(value).__name__ == "array":
        return value.tobytes()  # little-endian here as on the board
    return at_board_precision(value)


def check_board_to_host(ondrel: str) -> list:
    lines = ["import msgpack, io, gc"]
    for i, text in enumerate(BOARD_VALUES):
        lines.append(f"s = io.BytesIO(); msgpack.pack({text}, s); print('={i}', s.getvalue().hex()); s = None; "
                     "gc.collect()")
    out = run_board(ondrel, "\n".join(lines) + "\n")
    failures = []
    for i, text in enumerate(BOARD_VALUES):
        line = board_line(out, str(i))
        if line is None:
            failures.append(f"board->host {text}: no output")
            continue
        try:
            got = host_unpack(bytes.fromhex(line))
        except ValueError as e:  # msgpack's errors, ExtraData among them, are ValueErrors
            failures.append(f"board->host {text}: msgpack refuses {line[:40]}: {e!r}")
            continue
        if not same(at_board_precision(got), host_value(text)):
            failures.append(f"board->host {text}: host unpacked {got!r}")
    return failures


# ---- Host to board: packed items, each with the value it holds ----

def by_hand(first: bytes, length_bytes: int, count: int, body: bytes) -> bytes:
    return first + count.to_bytes(length_bytes, "big") + body


def host_items() -> list:
    """(description, packed bytes) in every form a MessagePack reader must know."""
    values = [
        0, 127, -1, -32, 128, 255, 256, 65535, 65536, 2**30 - 1, 2**30, 2**31 - 1, 2**31, 2**32 - 1, 2**32,
        2**63, 2**64 - 1, -33, -128, -129, -32768, -32769, -2**30 - 1, -2**31, -2**31 - 1, -2**63,
        "", "ascii", "é€😀" * 3, "s" * 31, "s" * 32, "t" * 255, "t" * 256, "u" * 10000,
        b"", b"\x00\x80\xff", bytes(255), bytes(256), bytes(range(256)) * 40,
        [], [1, 2, 3], list(range(15)), list(range(16)), [[1, [2]], {"k": [3]}], [None] * 1000,
        {}, {"a": 1}, {i: i for i in range(15)}, {str(i): i for i in range(16)}, {1: "one", 2.5: None},
        None, True, False,
    ]
    items = [(repr(v)[:40], msgpack.packb(v, use_bin_type=True)) for v in values]
    for x in [1.5, 0.1, -2.75e10, 1e-30, 1e300, float("inf"), float("nan"), -0.0]:
        items.append((f"float64 {x!r}", msgpack.packb(x)))
        items.append((f"float32 {x!r}", msgpack.packb(x, use_single_float=True)))
    for code, data in [(1, b"a"), (2, b"ab"), (3, b"abcd"), (4, b"12345678"), (5, bytes(16)), (6, b""),
                       (7, b"abc"), (8, bytes(255)), (127, bytes(256)), (9, bytes(10000))]:
        items.append((f"ext {code} {len(data)}", msgpack.packb(msgpack.ExtType(code, data))))
    # Negative codes (reserved by the format, which msgpack does not write): fixext and ext8.
    items += [("ext -2 fixext", b"\xd5\xfe\x01\x02"), ("ext -128 ext8", b"\xc7\x03\x80abc")]
    # Longer forms than msgpack picks for these lengths.
    items += [
        ("str16 'ab'", by_hand(b"\xda", 2, 2, b"ab")), ("str32 'ab'", by_hand(b"\xdb", 4, 2, b"ab")),
        ("str8 'ab'", by_hand(b"\xd9", 1, 2, b"ab")),
        ("bin16", by_hand(b"\xc5", 2, 3, b"xyz")), ("bin32", by_hand(b"\xc6", 4, 3, b"xyz")),
        ("ext16", by_hand(b"\xc8", 2, 2, b"\x05ab")), ("ext32", by_hand(b"\xc9", 4, 2, b"\x05ab")),
        ("array16", by_hand(b"\xdc", 2, 2, b"\x01\x02")), ("array32", by_hand(b"\xdd", 4, 2, b"\x01\x02")),
        ("map16", by_hand(b"\xde", 2, 1, b"\x01\x02")), ("map32", by_hand(b"\xdf", 4, 1, b"\x01\x02")),
        ("uint8 1", b"\xcc\x01"), ("uint16 1", b"\xcd\x00\x01"), ("uint32 1", b"\xce\x00\x00\x00\x01"),
        ("uint64 1", b"\xcf" + (1).to_bytes(8, "big")), ("int8 1", b"\xd0\x01"), ("int16 -1", b"\xd1\xff\xff"),
        ("int32 -2", b"\xd2\xff\xff\xff\xfe"), ("int64 -3", b"\xd3" + (-3).to_bytes(8, "big", signed=True)),
        ("repeated key", b"\x82\x01\x02\x01\x03"),
    ]
    return items


# Beyond the board's small integers the board answers int objects, which it does not pack; the board
# writes them as their decimal text in a one-item list instead, and the host expects that.
BOARD_REPACK = """
import msgpack, io, gc
def big(o):
    return [str(o)]
def run(i, b):
    v = msgpack.unpack(io.BytesIO(b))
    s = io.BytesIO()
    msgpack.pack(v, s, default=big)
    print('=%d' % i, s.getvalue().hex())
    s = v = None
    gc.collect()
"""


def expect_repacked(v):
    if isinstance(v, int) and not isinstance(v, bool) and not -2**30 <= v < 2**30:
        return [str(v)]
    if isinstance(v, list):
        return [expect_repacked(x) for x in v]
    if isinstance(v, dict):
        return {expect_repacked(k): expect_repacked(x) for k, x in v.items()}
    return at_board_precision(v)


def board_bytes(data: bytes) -> str:
    """Board source text for `data`, runs of a repeated byte written as repetitions (the board compiles
    its program in the same small heap)."""
    parts = []
    for m in re.finditer(rb"(.)\1{15,}|(?:(.)(?!\2{15}))+", data, re.S):
        run = m.group(0)
        if m.group(1) is not None:
            parts.append(f"b'\\x{run[0]:02x}' * {len(run)}")
        else:
            parts.append(f"bytes.fromhex('{run.hex()}')")
    return " + ".join(parts) or "b''"


def check_host_to_board(ondrel: str) -> list:
    items = host_items()
    program = BOARD_REPACK + "".join(f"run({i}, {board_bytes(packed)})\n" for i, (_, packed) in enumerate(items))
    out = run_board(ondrel, program)
    failures = []
    for i, (what, packed) in enumerate(items):
        line = board_line(out, str(i))
        if line is None:
            failures.append(f"host->board {what}: no output")
            continue
        want = expect_repacked(host_unpack(packed))
        try:
            got = host_unpack(bytes.fromhex(line))
        except ValueError as e:
            failures.append(f"host->board {what}: msgpack refuses what the board packed, {line[:40]}: {e!r}")
            continue
        if not same(at_board_precision(got), want):
            failures.append(f"host->board {what}: board gave back {got!r}"[:300])
    return failures


# ---- JSON both ways ----
JSON_VALUES = [
    None, True, False, 0, -1, 2**30, -2**31, 123456789012345678901234567890, -98765432109876543210,
    1.5, -0.25, 0.1, 1e30, 3e-5, 123456789.0, -0.0,
    "", "plain", "quote \" backslash \\ slash /", "controls \n\r\t\b\f \x01 \x1f", "é€ 😀",
    [], [1, [2, [3, [4, []]]]], {}, {"a": 1, "b": [True, None], "c": {"d": "e"}},
    {"k%d" % i: i for i in range(40)}, [{"x": 1.25}, [], {}, ""] * 5,
]


def check_board_json(ondrel: str, label: str, cases: list) -> list:
    """Each case is (what, want, {tag: arguments}): the board prints json.dumps(arguments) under each tag,
    and CPython's json must read every text back as `want`."""
    lines = ["import json"]
    for i, (_, _, calls) in enumerate(cases):
        lines += [f"print('={i}{tag}', json.dumps({arguments}))" for tag, arguments in calls.items()]
    out = run_board(ondrel, "\n".join(lines) + "\n")
    failures = []
    for i, (what, want, calls) in enumerate(cases):
        for tag in calls:
            got = board_json(out, f"{i}{tag}", f"{label} {what}", failures)
            if got is not None and not same(at_board_precision(got), at_board_precision(want)):
                failures.append(f"{label} {what}: read back as {got!r}"[:300])
    return failures


def check_json(ondrel: str) -> list:
    # Board to host, with the default and with compact separators.
    failures = check_board_json(ondrel, "json board->host", [
        (repr(v)[:60], v, {"": repr(v), "c": f"{v!r}, separators=(',', ':')"}) for v in JSON_VALUES])
    # Host to board: CPython's texts (compact, indented, ASCII-only or not) load on the board from str and
    # bytes, and the board writes them back for the host to compare.
    texts = []
    for v in JSON_VALUES:
        texts.append(json.dumps(v))
        texts.append(json.dumps(v, ensure_ascii=False))
        texts.append(json.dumps(v, indent=2, separators=(",", ": ")))
        texts.append(json.dumps(v, separators=(",", ":")))
    # Surrogate pairs of \u escapes stay two code points on the board, so the ASCII-only text of a
    # character beyond the first plane does not read back as that character (a program test shows it).
    texts = [t for t in texts if "\\ud8" not in t]
    return failures + check_board_json(ondrel, "json host->board", [
        (repr(t)[:60], json.loads(t), {"": f"json.loads({t!r})", "b": f"json.loads({t.encode()!r})"})
        for t in texts])


def main() -> int:
    ondrel = sys.argv[1]
    failures = check_board_to_host(ondrel) + check_host_to_board(ondrel) + check_json(ondrel)
    for f in failures:
        print("FAIL", f)
    if failures:
        return 1
    print("msgpack and json interoperate with the host's msgpack and json: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
