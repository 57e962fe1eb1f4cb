# set operators, hash, printing, subclasses
def show(label, f):
    try:
        r = f()
        if isinstance(r, (set, frozenset)):
            r = (type(r).__name__, sorted(r))
        print(label, r)
    except Exception as e:
        print(label, type(e).__name__, e)

a = {1, 2, 3}
b = {3, 4}
fa = frozenset(a)
cases = [
    ("|", lambda: a | b),
    ("&", lambda: a & b),
    ("-", lambda: a - b),
    ("^", lambda: a ^ b),
    ("frozen |", lambda: fa | b),
    ("set | frozen", lambda: b | fa),
    ("frozenset({1}) | {2}", lambda: frozenset({1}) | {2}),
    ("frozen &", lambda: fa & b),
    ("frozen -", lambda: fa - b),
    ("frozen ^", lambda: fa ^ b),
    ("| list", lambda: a | [1]),
    ("- list", lambda: a - [1]),
    ("<= ", lambda: {1} <= {1, 2}),
    ("<", lambda: ({1} < {1}, {1} < {1, 2})),
    (">", lambda: ({1, 2} > {1}, {1} > {1})),
    (">=", lambda: ({1} >= {1}, {1} >= {1, 2})),
    ("==", lambda: ({1, 2} == {2, 1}, {1} == {2}, {1} == {1, 2})),
    ("== frozen", lambda: (fa == a, a == fa)),
    ("== list", lambda: {1} == [1]),
    ("< list", lambda: {1} < [1]),
    ("in", lambda: (1 in a, 9 in a, 1 in fa)),
    ("in unhashable", lambda: [] in a),
    ("len", lambda: (len(a), len(set()), len(fa))),
    ("bool", lambda: (bool(set()), bool({0}), bool(frozenset()))),
    ("hash set", lambda: hash(set())),
    ("hash frozenset()", lambda: hash(frozenset()) == hash(frozenset())),
    ("hash equal", lambda: hash(frozenset([1, 2])) == hash(frozenset([2, 1]))),
    ("frozen key", lambda: {frozenset([1]): "x"}[frozenset([1])]),
    ("frozen in set", lambda: frozenset([1]) in {frozenset([1]), 2}),
    ("repr empty", lambda: (repr(set()), repr(frozenset()))),
    ("repr one", lambda: (repr({5}), repr(frozenset({5})), str({"a"}))),
    ("repr nested", lambda: repr({(1, 2)})),
]
for label, f in cases:
    show(label, f)

# in-place operators change a set, make a new frozenset
s = {1, 2}
alias = s
s |= {3}
s -= {1}
s ^= {4, 2}
s &= {3, 4, 5}
print(sorted(s), s is alias)
f = frozenset({1, 2})
falias = f
f |= {3}
print(sorted(f), sorted(falias), f is falias, type(f).__name__)
f &= {1, 3}
f -= {1}
f ^= {9}
print(sorted(f), type(f).__name__)

class Tags(set):
    def tag(self, t):
        self.add(t)
        return self

t = Tags(["x"])
t.tag("y").tag("z")
print(sorted(t), len(t), "y" in t, t.__contains__("q"), isinstance(t, set), type(t).__name__)
print(sorted(t | {"w"}), sorted(t & {"x", "q"}), t == {"x", "y", "z"}, t.issuperset(["x"]))
t.discard("x")
t.difference_update({"y"})
print(sorted(t), t.pop(), len(t))

class Frozen(frozenset):
    pass

fr = Frozen([2, 1])
print(sorted(fr), len(fr), 1 in fr, hash(fr) == hash(frozenset([1, 2])), sorted(fr.union([3])))
