# tuples: construction, subscription, operators, hash, methods
def show(label, f):
    try:
        print(label, f())
    except Exception as e:
        print(label, type(e).__name__, e)

t = (0, 1, 2, 3, 4)
cases = [
    ("tuple()", lambda: tuple()),
    ("tuple() is ()", lambda: tuple() is ()),
    ("tuple(t) is t", lambda: tuple(t) is t),
    ("tuple(list)", lambda: tuple([1, 2])),
    ("tuple(str)", lambda: tuple("ab")),
    ("tuple(gen)", lambda: tuple(i for i in range(10))),
    ("tuple(range)", lambda: tuple(range(7))),
    ("tuple(1)", lambda: tuple(1)),
    ("tuple 2 args", lambda: tuple(1, 2)),
    ("t[1]", lambda: t[1]),
    ("t[-1]", lambda: t[-1]),
    ("t[5]", lambda: t[5]),
    ("t[1:3]", lambda: t[1:3]),
    ("t[:]", lambda: t[:]),
    ("t[3:1]", lambda: t[3:1]),
    ("t[3:1] is ()", lambda: t[3:1] is ()),
    ("t[-2:]", lambda: t[-2:]),
    ("t[::2]", lambda: t[::2]),
    ("t[::-1]", lambda: t[::-1]),
    ("t + (5,)", lambda: t + (5,)),
    ("() + ()", lambda: () + ()),
    ("t + [5]", lambda: t + [5]),
    ("(1,) * 3", lambda: (1,) * 3),
    ("2 * (1, 2)", lambda: 2 * (1, 2)),
    ("(1,) * 0 is ()", lambda: (1,) * 0 is ()),
    ("(1,) * -1", lambda: (1,) * -1),
    ("(1, 2) < (1, 3)", lambda: (1, 2) < (1, 3)),
    ("(1, 2) < (1, 2)", lambda: (1, 2) < (1, 2)),
    ("(1, 2) <= (1, 2)", lambda: (1, 2) <= (1, 2)),
    ("(1,) < (1, 0)", lambda: (1,) < (1, 0)),
    ("(2,) > (1, 9)", lambda: (2,) > (1, 9)),
    ("(1, 2) >= (1, 2, 3)", lambda: (1, 2) >= (1, 2, 3)),
    ("(1, 2) == (1, 2)", lambda: (1, 2) == (1, 2)),
    ("(1,) == [1]", lambda: (1,) == [1]),
    ("(1,) < [1]", lambda: (1,) < [1]),
    ("((1, 2),) == ((1, 2),)", lambda: ((1, 2),) == ((1, 2),)),
    ("len", lambda: len(t)),
    ("bool(())", lambda: bool(())),
    ("bool((0,))", lambda: bool((0,))),
    ("in", lambda: 3 in t),
    ("count", lambda: (1, 2, 1, 1).count(1)),
    ("index", lambda: (5, 6, 7, 6).index(6)),
    ("index start", lambda: (5, 6, 7, 6).index(6, 2)),
    ("index end", lambda: (5, 6, 7).index(7, 0, 2)),
    ("index missing", lambda: (1,).index(2)),
    ("repr ()", lambda: repr(())),
    ("repr (1,)", lambda: repr((1,))),
    ("repr nested", lambda: repr((1, ("a",), [2]))),
    ("hash equal", lambda: hash((1, 2)) == hash((1, 2))),
    ("hash unordered", lambda: hash((1, 2)) == hash((2, 1))),
    ("hash unhashable", lambda: hash(([],))),
    ("hash int", lambda: type(hash(("a", 1.5, None))).__name__),
    ("as dict key", lambda: {(1, 2): "x"}[(1, 2)]),
]
for label, f in cases:
    show(label, f)

try:
    t[0] = 1
except TypeError:
    print("store: TypeError")
try:
    del t[0]
except TypeError:
    print("delete: TypeError")

u = (1, 2)
v = u
u += (3,)
print(u, v, u is v)
u *= 2
print(u)
a, b, *c = (1, 2, 3, 4)
print(a, b, c)

class Pair(tuple):
    def first(self):
        return self[0]

p = Pair((4, 5))
print(p, p.first(), len(p), p + (6,), (3,) + p, p == (4, 5), (4, 5) == p, p < (4, 6), p.count(5), p.index(5))
print(p[::1], list(p), hash(p) == hash((4, 5)), isinstance(p, tuple), type(p).__name__)
