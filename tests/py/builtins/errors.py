# The messages of the built-in functions' errors.
def show(label, f):
    try:
        print(label, repr(f()))
    except Exception as e:
        print(label, type(e).__name__, e)

cases = [
    ("chr negative", lambda: chr(-1)),
    ("chr too big", lambda: chr(0x110000)),
    ("ord long", lambda: ord("ab")),
    ("ord empty", lambda: ord("")),
    ("ord bytes long", lambda: ord(b"ab")),
    ("ord int", lambda: ord(1)),
    ("min empty", lambda: min([])),
    ("max empty gen", lambda: max(x for x in ())),
    ("pow 3 args", lambda: pow(2, 3, 5)),
    ("sorted 2 positional", lambda: sorted([1], len)),
    ("len int", lambda: len(5)),
    ("getattr missing", lambda: getattr(1, "nope")),
    ("getattr non-str", lambda: getattr(1, 2)),
    ("issubclass non-class", lambda: issubclass(1, int)),
    ("abs str", lambda: abs("x")),
    ("sum str items", lambda: sum(["a"])),
    ("iter int", lambda: iter(5)),
    ("next non-iterator", lambda: next([1])),
    ("divmod zero", lambda: divmod(1, 0)),
    ("chr too many args", lambda: chr(1, 2)),
    ("print bad kw", lambda: print(1, color=2)),
]
for label, f in cases:
    show(label, f)

class Raises:
    def __getattr__(self, name):
        raise ValueError("not attribute error")
try:
    hasattr(Raises(), "x")
except ValueError as e:
    print("hasattr lets other errors through:", e)
