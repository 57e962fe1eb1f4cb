# msgpack: unpacking every form of the format, packing's compact subset byte for byte, the callbacks, the
# stream rules and every error a caller can meet.
import io
import sys
import msgpack


def attempt(label, f):
    try:
        print(label, repr(f()))
    except Exception as e:
        print(label, type(e).__name__, e)


def unpack_hex(h, **kw):
    return msgpack.unpack(io.BytesIO(bytes.fromhex(h)), **kw)


# Reading what CPython's msgpack reads from the same bytes (floats exact in single precision).
for h in ["00", "7f", "ff", "e0", "cc80", "ccff", "cd0100", "cdffff", "ce00010000", "ceffffffff",
          "cf00000000ffffffff", "cfffffffffffffffff", "d080", "d07f", "d18000", "d2fffffffe", "d280000000",
          "d3ffffffffffffffff", "d38000000000000000", "d30000000100000000", "c0", "c2", "c3", "a0", "a3616263",
          "bf" + "61" * 31, "d90568656c6c6f", "da0002c3a9", "db00000003e282ac", "c400", "c40301ff02",
          "c5000100", "c6000000026869", "90", "93010203", "9f" + "c0" * 15, "dc0001c3", "dd00000002a178a179",
          "80", "81a16101", "82a161c0a162c3", "de0001a16b90", "df00000001a16b80", "ca3fc00000",
          "cb3ff8000000000000", "cac0200000", "ca7f800000", "caff800000", "92c4016191a162", "82a16101a16102"]:
    print(h[:20], repr(unpack_hex(h)))
print(repr(unpack_hex("93010203", use_list=False)), repr(unpack_hex("9291019190", use_list=False)))

# From here on the values are the board's own: floats are single precision, ExtType is the board's type.
print(unpack_hex("cb3fb999999999999a"), unpack_hex("ca3dcccccd"), unpack_hex("cb7ff8000000000000"))
for h in ["d40561", "d5fe6162", "d606ffffffff", "d7070102030405060708", "d808" + "00" * 16, "c70009",
          "c703806162ff", "c800020a6162", "c9000000020b6162"]:
    e = unpack_hex(h)
    print(type(e).__name__, e.code, e.data)
print(unpack_hex("d40561", ext_hook=lambda code, data: (code, data)))


class Tagged:
    def __init__(self, tag):
        self.tag = tag

    def as_str_ext(self, obj):
        return msgpack.ExtType(self.tag, str(obj).encode())


def packed(v, **kw):
    s = io.BytesIO()
    msgpack.pack(v, s, **kw)
    return s.getvalue().hex()


# Packing: the compact forms, signed integers only, big-endian, floats always 32-bit.
for v in [0, 127, -31, -32, -128, -129, 128, 255, 32767, -32768, 32768, 40000, -32769, 2**30 - 1, -2**30,
          "", "a", "é", "x" * 31, "x" * 32, "y" * 255, "y" * 256, b"", b"ab", bytearray(b"\x00"), memoryview(b"mv"),
          bytes(255), bytes(256), msgpack.ExtType(5, b"abcd"), msgpack.ExtType(5, b"abc"),
          msgpack.ExtType(1, b"a"), msgpack.ExtType(2, b"ab"), msgpack.ExtType(3, b"12345678"),
          msgpack.ExtType(4, bytes(16)), msgpack.ExtType(6, b""), msgpack.ExtType(7, bytes(256)),
          msgpack.ExtType(8, bytearray(b"xy")), 1.5, -0.0, float("inf"), [], (1, 2, 3), list(range(15)),
          list(range(16)), {}, {"k": None}, None, False, True]:
    print(packed(v)[:40])
print(packed(list(range(300)))[:12], packed({i: i for i in range(16)})[:6], packed({i: i for i in range(300)})[:6])
print(packed("s" * 300)[:10], packed(bytes(300))[:10], packed(msgpack.ExtType(9, bytes(300)))[:12])
print(packed(__import__("array").array("h", [1, -2])))
print(unpack_hex(packed({"a": [1, 2.5, None], "b": {"c": b"x"}})))

# The default hook applies once, to the object itself; what it returns is packed without it. Plain
# functions and bound methods qualify; classes and built-in types do not.
print(packed({1, 2}, default=lambda o: sorted(o)), packed({"s": {3}}, default=lambda o: sorted(o)))
print(packed(Tagged(2), default=lambda o: o.tag), packed(2**40, default=lambda o: str(o)))
print(packed(2**40, default=Tagged(1).as_str_ext))
attempt("default result unpackable", lambda: packed({1}, default=lambda o: {2}))


def sets_as_lists(obj):
    return sorted(obj)


print(packed(frozenset([1]), default=sets_as_lists))

# An error in the middle leaves what was already written.
s = io.BytesIO()
attempt("partial", lambda: msgpack.pack([1, 2, {3}], s))
print(s.getvalue().hex())

# ExtType: both arguments required, by position or name; code 0..127 at construction and when set.
e = msgpack.ExtType(data=b"d", code=127)
print(e.code, e.data)
e.code = 0
e.data = "anything"
print(e.code, e.data)
attempt("pack ext str data", lambda: packed(e))
for label, f in [("ext code -1", lambda: msgpack.ExtType(-1, b"")), ("ext code 128", lambda: msgpack.ExtType(128, b"")),
                 ("ext no data", lambda: msgpack.ExtType(1)), ("ext none", lambda: msgpack.ExtType()),
                 ("ext code str", lambda: msgpack.ExtType("1", b""))]:
    attempt(label, f)


def set_code(v):
    e.code = v


attempt("set code 128", lambda: set_code(128))
attempt("set code -1", lambda: set_code(-1))
print(e.code)

# Errors, with the board's messages.
attempt("no default", lambda: packed(2**40))
attempt("no default set", lambda: packed([{1}]))
attempt("no default object", lambda: packed(object()))
attempt("default int", lambda: packed(1, default=5))
attempt("default class", lambda: packed(2**40, default=str))
attempt("ext_hook class", lambda: unpack_hex("d40161", ext_hook=msgpack.ExtType))
attempt("ext_hook int", lambda: unpack_hex("c0", ext_hook=5))
attempt("ext_hook builtin class", lambda: unpack_hex("c0", ext_hook=dict))
attempt("invalid format", lambda: unpack_hex("c1"))
attempt("invalid inside", lambda: unpack_hex("92c0c1"))
attempt("empty stream", lambda: unpack_hex(""))
attempt("ended in array", lambda: unpack_hex("9301"))
for h in ["cd01", "ce000001", "cf00", "d100", "ca3f", "cb3ff8", "a3ab", "d903ab", "c40461", "c7", "c70301ab",
          "d401", "d501ab", "dc00", "de0001a1"]:
    attempt("short " + h, lambda: unpack_hex(h))
attempt("bad utf-8 short", lambda: unpack_hex("a2c328"))
attempt("bad utf-8 long", lambda: unpack_hex("d902ff61"))
attempt("unhashable key", lambda: unpack_hex("819101c0"))
attempt("huge array", lambda: unpack_hex("ddffffffff"))
attempt("huge tuple", lambda: unpack_hex("ddffffffff", use_list=False))
attempt("huge map", lambda: unpack_hex("dfffffffff"))
attempt("huge bin", lambda: unpack_hex("c6ffffffff"))
attempt("huge str", lambda: unpack_hex("dbfffffff0"))
attempt("pack to int", lambda: msgpack.pack(1, 5))
attempt("unpack from int", lambda: msgpack.unpack(5))
attempt("unpack from bytes", lambda: msgpack.unpack(b"\x01"))
attempt("pack missing stream", lambda: msgpack.pack(1))
attempt("default positional", lambda: msgpack.pack(1, io.BytesIO(), None))
attempt("use_list positional", lambda: msgpack.unpack(io.BytesIO(b"\x90"), None, False))
# The standard streams refuse the other direction: the stream's error number comes through.
attempt("read error", lambda: msgpack.unpack(sys.stdout))
attempt("write error", lambda: msgpack.pack(1, sys.stdin))
