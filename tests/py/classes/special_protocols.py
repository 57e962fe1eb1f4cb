# Special methods standing in for the other slots: __len__/__bool__, subscription, iteration, __contains__,
# __call__, __repr__/__str__ and the context-manager methods.
class L:
    def __init__(self, n): self.n = n
    def __len__(self): return self.n
class B:
    def __init__(self, b): self.b = b
    def __bool__(self): return self.b
class Both:
    def __bool__(self): return False
    def __len__(self): return 5
class Plain:
    pass
print(len(L(3)), bool(L(0)), bool(L(2)), not L(0), "yes" if L(1) else "no")
print(bool(B(True)), bool(B(False)), "yes" if B(True) else "no", not B(False), bool(Both()), bool(Plain()))
try:
    len(Plain())
except TypeError:
    print("TypeError no len")
# A length must be a non-negative integer.
for n, exc in (("3", TypeError), (-1, ValueError), (1.5, TypeError)):
    try:
        len(L(n))
    except exc:
        print(exc.__name__, "for a length of", repr(n))

class Sq:
    def __init__(self): self.d = {}
    def __getitem__(self, k): return self.d.get(k, ("default", k))
    def __setitem__(self, k, v): print("set", k, v); self.d[k] = v
    def __delitem__(self, k): print("del", k); del self.d[k]
s = Sq()
print(s[3]); s[3] = 'x'; print(s[3]); del s[3]; print(s[3])
s['k'] = [1]; s['k'].append(2); print(s['k'])
class SL:
    def __getitem__(self, i): return i
print(SL()[1:5:2], SL()[::-1], SL()[1, 2], SL()[...])
for f in (lambda: Plain()[0], lambda: Sq.__getitem__):
    try:
        print(f() is not None)
    except TypeError as e:
        print("TypeError", e)
try:
    Plain()[0] = 1
except TypeError as e:
    print("TypeError", e)
try:
    del Plain()[0]
except TypeError as e:
    print("TypeError", e)

class It:
    def __init__(self, n): self.n = n; self.i = 0
    def __iter__(self): return self
    def __next__(self):
        if self.i >= self.n: raise StopIteration
        self.i += 1
        return self.i
print(list(It(3)), [x * 2 for x in It(2)], sum(It(4)), next(It(5)), sorted(It(3), reverse=True))
it = iter(It(1))
print(it is iter(it), next(it))
try:
    next(it)
except StopIteration:
    print("StopIteration")
class Gen:
    def __iter__(self):
        yield 1
        yield 2
print(list(Gen()), tuple(Gen()), 2 in Gen(), 3 in Gen(), sorted(dict(zip(Gen(), "ab")).items()))
a, b = Gen()
print(a, b)
class OnlyGetitem:
    def __getitem__(self, i):
        if i >= 3: raise IndexError
        return i * 10
print(list(OnlyGetitem()), 20 in OnlyGetitem(), 5 in OnlyGetitem())
class Con:
    def __contains__(self, x): return x > 3
class ConNum:
    def __contains__(self, x): return 7
print(4 in Con(), 1 in Con(), 1 not in Con(), 1 in ConNum(), 1 not in ConNum())
for f in (lambda: iter(Plain()), lambda: [x for x in Plain()], lambda: 1 in Plain()):
    try:
        f()
    except TypeError as e:
        print("TypeError", e)
class NotAnIterator:
    def __iter__(self): return self
try:
    next(NotAnIterator())
except TypeError as e:
    print("TypeError", e)

class Clb:
    def __call__(self, *a, **k): return (a, sorted(k.items()))
class StaticCall:
    @staticmethod
    def __call__(x): return ("static", x)
print(Clb()(1, 2, x=3), Clb()(*[1], **{'y': 2}), StaticCall()(5))
print(callable(Clb()), callable(Plain()), callable(Plain), callable(Clb.__call__))
try:
    Plain()()
except TypeError as e:
    print("TypeError", e)

class R:
    def __repr__(self): return "R-repr"
class S:
    def __str__(self): return "S-str"
class RS:
    def __repr__(self): return "RS-repr"
    def __str__(self): return "RS-str"
class RSub(RS):
    pass
print(R(), str(R()), repr(R()), [R()], (R(),), {1: R()})
print(str(S()), [S()] != [], "%s" % S())
print(RS(), repr(RS()), [RS()], "%s %r" % (RS(), RS()), "{} {!r}".format(RS(), RS()), RSub())
pl = Plain()
print(repr(pl)[:14] == "<Plain object ", str(pl) == repr(pl), "%s" % pl == repr(pl))

class Ctx:
    def __init__(self, sup): self.sup = sup
    def __enter__(self): print("enter"); return 42
    def __exit__(self, t, v, tb):
        print("exit", t is not None and t.__name__, v)
        return self.sup
with Ctx(False) as x:
    print("body", x)
with Ctx(True):
    raise KeyError(1)
print("suppressed")
try:
    with Ctx(False):
        raise KeyError(2)
except KeyError as e:
    print("KeyError", e)
def f():
    with Ctx(False):
        return "ret"
print(f())
for i in range(3):
    with Ctx(False):
        if i == 1:
            break
print("broke at", i)
with Ctx(False) as a, Ctx(False) as b:
    print("two", a, b)
try:
    with Plain():
        pass
except (AttributeError, TypeError):
    print("no context manager")
