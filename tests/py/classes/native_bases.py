# Classes derived from native types: the native sub-object answers the slots and methods the class does
# not define; super().__init__ builds it, or it is built after __init__ from the same arguments.
class L(list):
    def first(self): return self[0]
    def __repr__(self): return "L" + str(list(self))
l = L([3, 1, 2])
l.append(5)
print(repr(l), len(l), l.first(), l[1:], sorted(l), 5 in l, list(l), l + [9], isinstance(l, list))
l.sort(); print(repr(l))
l[0] = 'x'; del l[1]; print(repr(l), l == ['x', 3, 5], [9] + l)
for x in l: print(x, end=" ")
print()
l += [6]; print(repr(l), type(l).__name__)
class L2(list):
    def __init__(self, a, b):
        super().__init__([a, b])
        self.extra = a + b
l2 = L2(1, 2); print(l2, l2.extra, len(l2), type(l2).__name__)
class L3(list):
    def __init__(self, *args):
        self.tag = "t"
l3 = L3((1, 2, 3))
# Without super().__init__ the native list is built after __init__, from the same arguments.
print(l3, l3.tag, len(l3))
class LR(list):
    def __repr__(self): return "LR!"
# str() finds the native list's printing before the class's __repr__; repr() finds __repr__.
print(LR([1]), str(LR([1])), repr(LR([1])), [LR([1])])
class L4(list):
    def __len__(self): return 100
    def __getitem__(self, i): return "over" + str(i)
l4 = L4([1]); print(len(l4), l4[0], l4.pop(), l4)
class Early(list):
    def __init__(self):
        try:
            self.append(1)
        except NotImplementedError as e:
            print("NotImplementedError", e)
        super().__init__([7])
        self.append(2)
print(Early())

class D(dict):
    def total(self): return sum(self.values())
d = D(a=1, b=2)
d['c'] = 3
print(sorted(d.items()), d.total(), d['a'], len(d), 'a' in d, d.get('z', 0), isinstance(d, dict), d == {'a': 1, 'b': 2, 'c': 3})
class D2(dict):
    def __setitem__(self, k, v):
        print("D2 set", k, v)
        super().__setitem__(k, v * 10)
    def __getitem__(self, k):
        return "<" + str(super().__getitem__(k)) + ">"
d2 = D2(); d2['x'] = 1; print(d2['x'], d2.get('x'), d2.items() is not None)
class DK(dict):
    def __init__(self, **kw):
        super().__init__(**kw)
        self.n = len(kw)
dk = DK(a=1, b=2)
print(sorted(dk.items()), dk.n, type(dk).__name__, dk.pop('a'), len(dk))

class T(tuple):
    def sum(self): return sum(self)
t = T((1, 2, 3)); print(t, t.sum(), t[0], len(t), t + (4,), t == (1, 2, 3), hash(t) == hash((1, 2, 3)), t[1:])
class St(set):
    pass
st = St([1, 2, 2]); st.add(3); print(sorted(st), len(st), 2 in st, sorted(st | {9}))

class S(str):
    def shout(self): return "!"
s = S("hey")
print(s, s.shout(), len(s), s + "x", "a" + s, s == "hey", s[1], "e" in s, isinstance(s, str), str(s), "%s" % s)
class I(int):
    def double(self): return self * 2
i = I(21)
print(i, i.double(), i + 1, 1 + i, i == 21, int(i), float(i), isinstance(i, int), -i, i > 3, hash(i) == hash(21), [0] * 50 != [])
i += 1
print(i, type(i).__name__)
class I2(int):
    def __add__(self, o): return "I2 add"
print(I2(1) + 1, 1 + I2(1))
class F(float):
    pass
f = F(1.5)
print(f, f + 1, 1 + f, f == 1.5, int(f), -f)

class BA(bytearray):
    pass
ba = BA(b'ab')
ba[0] = 120
ba.append(99)
print(bytes(ba), len(ba), ba[0], ba[-1], list(ba), ba == b'xbc', ba[1:])
try:
    ba[5] = 1
except IndexError:
    print("IndexError")

# Equality with the native type, from either side.
class TT(tuple):
    pass
print([1] == L([1]), L([1]) == [1], L([1]) != [2], [1] != L([1]), {1: 2} == D({1: 2}), D({1: 2}) == {1: 2})
print((1,) == TT((1,)), TT((1,)) == (1,), TT((1,)) < (2,), (0,) < TT((1,)), 1 == I(1), {1: 1}[I(1)], [0, 5][I(1)])

class E(Exception):
    pass
class E2(E):
    def __init__(self, a, b):
        super().__init__(a, b)
        self.a = a
class E3(ValueError):
    def __str__(self): return "E3 custom"
class E4(Exception):
    def __init__(self, msg):
        self.msg = msg
try:
    raise E("boom")
except E as e:
    print("caught", e, repr(e), e.args, isinstance(e, Exception), type(e).__name__)
try:
    raise E2(1, 2)
except E as e:
    print("caught E2", e, e.args, e.a, repr(e))
try:
    raise E3("x")
except ValueError as e:
    print("caught", e, e.args)
try:
    raise E4("m")
except E4 as e:
    print("E4", e.msg, e.args)
print(repr(E()), str(E("a", "b")), E(1).args, issubclass(E2, BaseException))
try:
    raise E
except E as e:
    print("class raise", type(e).__name__, e.args)
class V(ValueError):
    pass
try:
    int("x")
except V:
    print("wrong")
except ValueError:
    print("plain ValueError not caught as V")
class K(KeyError):
    pass
try:
    raise K("k")
except LookupError as e:
    print("K caught as LookupError", e.args)
class Multi(Exception, object):
    pass
print(Multi("m"))

# An instance made without its native part (object.__new__) refuses native operations until it has one.
raw = object.__new__(L)
for f in (lambda: len(raw), lambda: raw[0], lambda: raw.append(1), lambda: raw + [1], lambda: iter(raw),
          lambda: repr(raw), lambda: 1 in raw):
    try:
        f()
    except NotImplementedError as e:
        print("NotImplementedError", e)
print(type(raw).__name__)
# super() with a class as object finds members as on the class: nothing gets bound to the class itself.
for f in (lambda: super(L, L).__init__([1]), lambda: super(L, L).append(1), lambda: super(E, E).__init__()):
    try:
        f()
    except TypeError:
        print("TypeError")
m = super(L, L).append
lst = L([1])
m(lst, 2)
print(lst)
