# print with its options and target streams; dir without and with an object.
import io, sys
print(1, 2, sep="")
print("a", "b", "c", sep=", ", end=".\n")
print()
print("no newline", end="")
print(" -- continued")
print("flushed", flush=True)
print("to stderr", file=sys.stderr)
print(None, [1, "two"], {"k": 3.5}, sep="|")
buf = io.StringIO()
print("x", 1, sep="=", end=";", file=buf)
print("y", file=buf, flush=True)
print(repr(buf.getvalue()))
print("to stdout", file=sys.stdout)
sys.stdout.write("written directly\n")
print(sys.stdout.write("abc\n"))

class WriteOnly:
    def write(self, s):
        pass
for bad in [5, WriteOnly(), "text"]:
    try:
        print("x", file=bad)
    except OSError as e:
        print("OSError", e)
for bad_kw in [{"sep": 1}, {"end": None}]:
    try:
        print("x", **bad_kw)
    except TypeError:
        print("TypeError for", list(bad_kw))

class A:
    cls_value = 1
    def method(self):
        pass
a = A()
a.inst_value = 2
print([n for n in dir(a) if not n.startswith("_")])
print([n for n in dir(A) if not n.startswith("_")])

class WithDir:
    def __dir__(self):
        return ["only", "these"]
print(dir(WithDir()))
print("append" in dir([]), "keys" in dir({}), "upper" in dir("s"))
print(sorted(dir()))
