# io.StringIO and io.BytesIO: reading, writing past the end, seeking, lines, closing, borrowed initial text.
import io

s = io.StringIO("abc")
print(repr(s.read(2)), repr(s.read()), repr(s.read()))
s.seek(5)
s.write("x")
print(repr(s.getvalue()))

# Characters, not bytes, count for text reads.
s = io.StringIO("h\u00e9llo \u20ac\U0001F600!")
print(repr(s.read(3)), repr(s.read(4)), repr(s.read(1)), repr(s.read(10)))

# Seeks from each reference point, clamped at the start; tell follows.
s = io.BytesIO(b"0123456789")
for offset, whence in [(3, 0), (2, 1), (-4, 1), (-100, 1), (-2, 2), (0, 2), (4, 2), (-100, 2)]:
    print(offset, whence, s.seek(offset, whence), s.tell(), repr(s.read(2)))

# Writes overwrite in place, extend, and leave the initial object alone.
init = "hello world"
s = io.StringIO(init)
s.write("J")
s.seek(6)
s.write("there, everyone")
print(repr(s.getvalue()), repr(init))
s = io.StringIO()
print(s.write("one\n"), s.write(""), s.write("two\nthree"))
print(repr(s.getvalue()), s.tell())
s.seek(0)
print([s.readline(), s.readline(), s.readline(), s.readline()])
s.seek(0)
print(list(s))
s.seek(0)
print([line for line in s])
s.seek(0)
print(repr(s.readline(2)), repr(s.readline(-1)), repr(s.readline(100)))

b = io.BytesIO(b"a\nb")
print(list(b))
print(io.BytesIO(b"xy").readline(1))
b = io.BytesIO()
b.write(b"\x00\xff")
b.write(bytearray(b"ba"))
b.write(memoryview(b"xyz")[1:])
print(b.getvalue(), b.tell(), b.seek(0), b.read(3), b.read(), b.read())
b = io.BytesIO(bytearray(b"copied"))
print(b.read(), b.getvalue())
b = io.BytesIO(10)
print(b.getvalue(), b.write(b"sized"), b.getvalue())
buf = bytearray(4)
b = io.BytesIO(b"123456")
print(b.readinto(buf), buf, b.readinto(buf), buf, b.readinto(buf))
print(b.seek(0), b.readinto(buf, 2), buf)
print(io.BytesIO(b"abc").read(0), io.StringIO("abc").read(0) == "")
print(io.BytesIO(b"abc").write(b"0123456", 2), io.BytesIO().write(b"0123456", 3, 2), io.BytesIO().write(b"01", 9, 2))
w = io.BytesIO()
w.write(b"0123456", 3, 2)
print(w.getvalue())

# Context manager closes; every later operation raises.
with io.StringIO("ctx") as f:
    print(f.read())
for op in [lambda: f.read(), lambda: f.write("a"), lambda: f.getvalue(), lambda: f.seek(0), lambda: f.tell(),
           lambda: f.readline(), lambda: f.flush()]:
    try:
        op()
    except ValueError as e:
        print("ValueError", e)
f.close()
print("closing twice is fine")
s = io.StringIO()
s.close()
try:
    s.write("a")
except ValueError as e:
    print("ValueError", e)

# Negative absolute seeks, bad whence, wrong kinds.
for op in [lambda: io.StringIO("x").seek(-1), lambda: io.BytesIO().seek(-5, 0), lambda: io.BytesIO().seek(0, 3)]:
    try:
        op()
    except OSError as e:
        print("OSError", e.args[0])
# Anything with a readable buffer can be written (str included); a read needs a writable buffer.
for label, op in [("write str", lambda: io.BytesIO().write("text")), ("float init", lambda: io.StringIO(1.5)),
                  ("readinto bytes", lambda: io.BytesIO(b"").readinto(b"ro"))]:
    try:
        print(label, op())
    except TypeError:
        print(label, "TypeError")
print(io.StringIO().flush(), io.BytesIO().flush())
print(type(io.StringIO()).__name__, type(io.BytesIO()).__name__)
print(str(io.StringIO())[:14], str(io.BytesIO())[:13])

# Classes derived from the in-memory files read, write, print and iterate on their file part.
class B(io.BytesIO):
    def contents(self):
        return self.getvalue()
b = B(b"x\ny")
print(b.readline(), list(b), b.contents(), b.tell(), b.seek(0))
class T(io.StringIO):
    pass
t = T()
print("to subclass", 1, file=t)
t.write("more")
print(repr(t.getvalue()), t.seek(0), t.read(2), [line for line in t])
