# The simple built-in functions over a table of cases; each case prints its value or the error it raises.
def show(label, f):
    try:
        print(label, repr(f()))
    except Exception as e:
        print(label, type(e).__name__, e)

class Obj:
    cls_attr = 1
    def method(self):
        return "m"

o = Obj()
cases = [
    ("abs int", lambda: abs(-5)),
    ("abs float", lambda: abs(-2.5)),
    ("abs big", lambda: abs(-(2 ** 70))),
    ("all empty", lambda: all([])),
    ("all false", lambda: all([1, 0, 1])),
    ("all gen", lambda: all(x > 0 for x in range(1, 5))),
    ("any empty", lambda: any([])),
    ("any true", lambda: any([0, "", 3])),
    ("callable fn", lambda: callable(print)),
    ("callable cls", lambda: callable(Obj)),
    ("callable int", lambda: callable(3)),
    ("chr ascii", lambda: chr(65)),
    ("chr 2 byte", lambda: chr(0xE9)),
    ("chr 3 byte", lambda: chr(0x20AC)),
    ("chr 4 byte", lambda: chr(0x1F600)),
    ("chr top", lambda: len(chr(0x10FFFF))),
    ("ord ascii", lambda: ord("a")),
    ("ord 2 byte", lambda: ord("\u00e9")),
    ("ord 4 byte", lambda: ord("\U0001F600")),
    ("ord bytes", lambda: ord(b"\xff")),
    ("divmod", lambda: divmod(-7, 2)),
    ("divmod float", lambda: divmod(7.5, 2)),
    ("getattr", lambda: getattr(o, "cls_attr")),
    ("getattr default", lambda: getattr(o, "missing", 42)),
    ("getattr method", lambda: getattr(o, "method")()),
    ("hasattr yes", lambda: hasattr(o, "method")),
    ("hasattr no", lambda: hasattr(o, "nothing")),
    ("hash equal", lambda: hash(12) == hash(12)),
    ("id same", lambda: id(o) == id(o)),
    ("isinstance", lambda: isinstance(o, Obj)),
    ("issubclass", lambda: issubclass(Obj, object)),
    ("len", lambda: len([1, 2, 3])),
    ("max args", lambda: max(3, 9, 2)),
    ("max iter", lambda: max([4, 8, 1])),
    ("max key", lambda: max(["aa", "b", "ccc"], key=len)),
    ("max first of equal", lambda: max(3, 1, 3, key=lambda v: 0)),
    ("max default", lambda: max([], default=5)),
    ("min args", lambda: min(3, 9, 2)),
    ("min key", lambda: min([(1, "z"), (0, "y")], key=lambda t: t[1])),
    ("min str", lambda: min("hello")),
    ("next", lambda: next(iter([7, 8]))),
    ("pow", lambda: pow(2, 10)),
    ("pow neg", lambda: pow(2, -1)),
    ("repr str", lambda: repr("a'b")),
    ("repr list", lambda: repr([1, "x", None])),
    ("sum empty", lambda: sum([])),
    ("sum start", lambda: sum([1, 2], 10)),
    ("sum float", lambda: sum([0.5, 0.25])),
    ("sum str", lambda: sum(["a", "b"], "")),
    ("sorted", lambda: sorted([3, 1, 2])),
    ("sorted key reverse", lambda: sorted(["bb", "a", "ccc"], key=len, reverse=True)),
    ("sorted str", lambda: sorted("cab")),
]
for label, f in cases:
    show(label, f)

setattr(o, "dyn", 5)
print("setattr", o.dyn)
delattr(o, "dyn")
print("delattr", hasattr(o, "dyn"))
it = iter([1])
print("next end", next(it), end=" ")
try:
    next(it)
except StopIteration:
    print("StopIteration")
print("id None", id(None), "id 5", id(5), "id False", id(False), "id True", id(True))
