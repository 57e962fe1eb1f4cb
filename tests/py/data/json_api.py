# json: dumps/dump with separators, loads/load from text, bytes, streams and readinto objects, and every
# error a caller can meet.
import io
import sys
import json


def attempt(label, f):
    try:
        print(label, repr(f()))
    except Exception as e:
        print(label, type(e).__name__, e)


# Writing: what CPython writes for the same values (dicts with one key, as slot order may differ).
for v in [None, True, False, 0, -7, 2**70, 2.5, -0.0, 1e22, "", "a\"b\\c/d", "\n\r\t\x00\x1f",
          [], (), [1, (2, [3])], {}, {"k": [1, {"n": None}]}, {1: "int key"}]:
    print(json.dumps(v), json.dumps(v, separators=(",", ":")), json.dumps(v, separators=[";", "="]))
print(json.dumps([1, "a", None, True, {"k": 2.5}]))
print(json.dumps([1, "a", None, True, {"k": 2.5}], separators=(",", ":")))
print(json.dumps(obj=[1, 2]))
out = io.StringIO()
print(json.dump({"x": [1, 2]}, out, separators=("|", "=")), out.getvalue())
# The board writes characters beyond ASCII as they are and every control character as a \u escape
# (CPython's default escapes the first and writes \b and \f as such): both read back the same.
print(json.loads(json.dumps("é€\b\f")) == "é€\b\f")
# A binary stream takes the text's bytes on the board (CPython's dump writes str only).
out = io.BytesIO()
attempt("dump to BytesIO", lambda: json.dump([True, "é"], out))
print(out.getvalue())

# Reading: every kind of value, whitespace, escapes, big integers and exponents.
for text in ['  [1, 2.5, -3e2, "x\\u00e9"]  ', "123456789012345678901234567890", "-0", "1E3", "2.5e-3",
             '"\\b\\f\\n\\r\\t\\"\\\\\\/"', '"\\u0041\\u00DF\\u20ac\\u00e9"', '{"a": {"b": [[], {}]}}',
             "true", "false", "null", '\t\n\r {"k" : [ 1 , 2 ] } \n', '"é€"']:
    print(repr(json.loads(text)), repr(json.loads(text.encode())), repr(json.loads(bytearray(text.encode()))))
print(json.loads('{"a": 1, "a": 2}'))
# Nesting costs the reader no C stack: count the levels of a deep document.
v = json.loads("[" * 3000 + "]" * 3000)
depth = 0
while v:
    v = v[0]
    depth += 1
print(depth)

# From here on the board differs from CPython on purpose. A stream is read one byte beyond the value (the
# reader always holds the byte after the one it handles; CPython's load reads the whole stream).
# A \u escape gives its code point as it is: the two halves of a surrogate pair stay two characters, and
# letters of either case are hexadecimal digits.
print([hex(ord(c)) for c in json.loads('"\\ud83d\\ude00\\uABcd"')])
s = io.StringIO("{}{}")
print(json.load(s), repr(s.read()))
s = io.StringIO('[1, 2] tail')
print(json.load(s), repr(s.read()))
s = io.BytesIO(b'17 rest')
print(json.load(s), repr(s.read()))


# Any object with a readinto method, filled 64 bytes at a time.
class Source:
    def __init__(self, data, step):
        self.data = data
        self.step = step
        self.calls = 0

    def readinto(self, buf):
        self.calls += 1
        n = min(self.step, len(buf), len(self.data))
        buf[:n] = self.data[:n]
        self.data = self.data[n:]
        return n


doc = {"items": list(range(40)), "name": "readinto" * 10}
src = Source(json.dumps(doc).encode(), 1000)
print(json.load(src) == doc, src.calls > 1)
src = Source(b'["one byte at a time"]', 1)
print(json.load(src), src.calls)


class NoneReader:
    def readinto(self, buf):
        return None


class Grows:
    def readinto(self, buf):
        return 65  # more than the buffer holds


# A readinto method may resize the buffer it is given, or keep it: what it holds when the method returns
# is read, and a kept buffer stays valid after load returns.
class Extends:
    def __init__(self):
        self.done = False

    def readinto(self, buf):
        if self.done:
            return 0
        self.done = True
        buf.extend(b" " * 100)
        buf[:3] = b"[1]"
        return 100


class Shrinks:
    def readinto(self, buf):
        buf[:] = b"[2]"
        return 3


class Keeps:
    kept = None

    def __init__(self):
        self.data = b'{"kept": true}'

    def readinto(self, buf):
        Keeps.kept = buf
        n = len(self.data)
        buf[:n] = self.data
        self.data = b""
        return n


for source in [Extends(), Shrinks(), Keeps()]:
    print(json.load(source))
print(len(Keeps.kept), bytes(Keeps.kept[:14]))


# The board's reader does not check separators and does not tell "]" from "}" (CPython refuses these).
print(json.loads("[1 2]"), json.loads("[1}"), json.loads('{"a" 1}'), json.loads("[1,,2]"), json.loads("[,]"))

# Errors: the messages are the board's own wording.
for text in ["[1] x", "tru", "", "]", "}", "[", "{", "{[1]: 2}", '{"k": 2, {}: 3}', '"abc', '"ab\\', "[1,", "nul",
             "falsy", "x", "'single'", "[1]\x00", "   ", '"\\u12', "[NaN]", "Infinity", "+1"]:
    attempt(repr(text), lambda: json.loads(text))
attempt("not utf-8", lambda: json.loads(b'"\xff\xfe"'))
attempt("- alone", lambda: json.loads("-"))
attempt("1-2", lambda: json.loads("1-2"))
attempt("1.2.3", lambda: json.loads("1.2.3"))
attempt("1e", lambda: json.loads("1e"))
attempt("load None result", lambda: json.load(NoneReader()))
attempt("load count too big", lambda: json.load(Grows()))
attempt("load no readinto", lambda: json.load(42))
attempt("loads int", lambda: json.loads(42))
attempt("dumps complex", lambda: json.dumps(1 + 2j))
attempt("dumps set", lambda: json.dumps([{1}]))
attempt("dumps bytes", lambda: json.dumps(b"x"))
attempt("separators 3", lambda: json.dumps([], separators=(",", ":", "!")))
attempt("separators int", lambda: json.dumps([], separators=(1, 2)))
attempt("separators str", lambda: json.dumps([], separators=","))
attempt("separators positional", lambda: json.dumps([], (",", ":")))
attempt("dump to int", lambda: json.dump([], 5))
attempt("dump missing stream", lambda: json.dump([]))
# The standard streams refuse the other direction: the stream's error number comes through.
attempt("load read error", lambda: json.load(sys.stdout))
attempt("dump write error", lambda: json.dump([1], sys.stdin))
