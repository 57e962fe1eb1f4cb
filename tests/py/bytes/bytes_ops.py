# bytes: construction, access, operators, printing and the bytes-only methods.
# Expected output from CPython, except the last line.
print(bytes(), bytes(0), bytes(3), bytes([1, 2, 255]), bytes((65, 66)), bytes(range(3)), bytes(b"copy"))
print(bytes("é", "utf-8"), bytes("abc", "ascii", "ignored"), bytes(x for x in (104, 105)))
class B:
    def __bytes__(self):
        return b"from __bytes__"
print(bytes(B()))
b = b"h\xc3\xa9llo"
print(len(b), b[0], b[1], b[-1], b[1:3], b[:-2], b[10:], b[-100:2], list(b[:3]))
print([x for x in b"ab\x00\xff"])
for v in (b"", b"abc", b"it's", b'"q"', b"'\"", b"\x00\t\n\r\x7f\x80\xff\\", b"\xc3\xa9"):
    print(repr(v), str(v), len(v))
print(b"ab" + b"cd", b"" + b"x", b"ab" * 2, 3 * b"-", b"x" * 0)
print(b"a" < b"b", b"ab" < b"a", b"\xff" > b"\x00", b"a" <= b"a", b"a" == b"a", b"a" != b"b", b"a" == "a")
print(b"b" in b"abc", b"" in b"", b"x" in b"abc", b"bc" in b"abc")
print(b"".hex(), b"\x01\xab\xff".hex(), b"\x01\xab".hex(":"), b"\x01\x02\x03".hex("-"), b"\x00".hex(" "))
print(bytes.fromhex(""), bytes.fromhex("01ff"), bytes.fromhex("01 ff"), bytes.fromhex(" 0a  0B "), bytes.fromhex("AbCd"))
print(b"caf\xc3\xa9".decode(), b"abc".decode("utf-8"), b"".decode())
print(b"abc".find(b"c"), b"abc".count(b""), b"a,b".split(b","), b"abc".startswith(b"ab"), b"abc".upper())
built = bytes([107])
print(built == b"k", hash(built) == hash(b"k"), {b"k": 1}[built], built in {b"k"})
print(isinstance(b"", bytes), type(b"x").__name__, bool(b""), bool(b"\x00"))
# bytes has format too (CPython has none); bytes + any buffer, also a str: by hand.
print(b"%s-%d" % (b"k", 1), b"{}".format(5), b"a" + "b")
