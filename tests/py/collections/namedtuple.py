# collections.namedtuple: classes of tuples whose items also load by field name.
from collections import namedtuple

P = namedtuple("P", "x y")
p = P(1, y=2)
print(p, P(3, 4), P(y=6, x=5), repr(P("a", [1])))
print(p.x, p.y, p[0], p[-1], p[0:1], len(p), list(p), tuple(p))
print(P(1, 2) == (1, 2), (1, 2) == P(1, 2), P(1, 2) == P(1, 2), P(1, 2) != P(2, 1), P(1, 2) < P(1, 3))
print(hash(P(1, 2)) == hash((1, 2)), {P(1, 2): "k"}[(1, 2)], P(1, 2) + (3,), P(1, 2) * 2)
x, y = P(7, 8)
print(x, y, 8 in P(7, 8), type(p).__name__, isinstance(p, tuple), type(p) is P)

# Fields from a tuple or list of strings, or a string split on any whitespace.
Q = namedtuple("Q", ("a", "b", "c"))
R = namedtuple("R", ["only"])
S = namedtuple("S", "  first\tsecond\nthird ")
E = namedtuple("E", "")
print(Q(1, 2, 3), R("r"), S(1, 2, 3), E(), len(E()))
print(S(1, 2, 3).third, Q(c=3, b=2, a=1))

for label, op in [
    ("too few", lambda: P(1)),
    ("too many", lambda: P(1, 2, 3)),
    ("duplicate", lambda: P(1, x=2)),
    ("unknown keyword", lambda: P(1, z=2)),
    ("none for empty", lambda: E(1)),
]:
    try:
        op()
    except TypeError as e:
        print(label, "TypeError", e)
for label, op in [("set field", lambda: setattr(p, "x", 5)), ("set other", lambda: setattr(p, "w", 5)),
                  ("delete", lambda: delattr(p, "x"))]:
    try:
        op()
    except AttributeError as e:
        print(label, "AttributeError", e)
try:
    p[0] = 1
except TypeError:
    print("item assignment TypeError")
try:
    p.missing
except AttributeError:
    print("missing field AttributeError")
print(p)

# The tuple methods, sorting, and arguments spread from a list or a dict.
t = P(1, 1)
print(t.count(1), t.index(1), sorted([P(2, 1), P(1, 2)]), P(*[5, 6]), P(**{"x": 1, "y": 2}))
