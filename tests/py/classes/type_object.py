# type() with one and three arguments and its errors, isinstance/issubclass, object and its methods,
# bound methods, __new__/__init__ in instance creation, and __del__ never being called.
X = type('X', (), {'a': 1, 'f': lambda self: self.a + 1})
print(X.__name__, X().a, X().f(), type(X) is type, type(X()) is X)
Y = type('Y', (X,), {})
print(Y().f(), issubclass(Y, X), Y.__bases__ == (X,))
import collections
Z = type('Z', (), collections.OrderedDict(b=2))
print(Z.b)
print(type(1).__name__, type('s').__name__, type(type) is type, type(object) is type, type(None).__name__, type(X))
for args in [(1, 2), ('a', 1, {}), ('a', (), []), ('a', (1,), {}), (), (1, 2, 3, 4)]:
    try:
        type(*args)
        print("ok", args)
    except TypeError as e:
        print("TypeError", e)
try:
    type('a', (), {}, x=1)
except TypeError:
    print("TypeError keywords")
try:
    class Bad(type(len)): pass
except TypeError as e:
    print("TypeError", e)
class IA(int): pass
class SB(str): pass
try:
    class IS(IA, SB): pass
except TypeError as e:
    print("TypeError", e)
try:
    class LD(list, dict): pass
except TypeError as e:
    print("TypeError", e)
# The same native base reached along two paths counts twice.
try:
    class II(IA, int): pass
    print("accepted")
except TypeError as e:
    print("TypeError", e)

print(isinstance(1, int), isinstance(1, (str, int)), isinstance(1, ()), isinstance(1, object), isinstance(None, object))
print(issubclass(int, object), issubclass(IA, int), issubclass(IA, (str, IA)), issubclass(object, IA), issubclass(IA, IA))
print(isinstance(IA(3), int), isinstance(IA(3), IA), isinstance(3, IA), isinstance(IA, type), isinstance(int, object))
for f, args in [(issubclass, (1, int)), (isinstance, (1, 'x')), (issubclass, (int, 1)), (isinstance, (1, (int, 'x')))]:
    try:
        print(f(*args))
    except TypeError as e:
        print("TypeError", e)
print(isinstance(1, (str, int, 'x')))

o = object()
print(type(o).__name__, isinstance(o, object), o == o, o != object())
try:
    object(1)
except TypeError:
    print("TypeError object() takes no arguments")
try:
    o.x = 1
except AttributeError:
    print("AttributeError")
class K:
    def __init__(self, v): print("init", v); self.v = v
k = object.__new__(K)
print(type(k).__name__, hasattr(k, 'v'))
try:
    object.__new__(int)
except TypeError as e:
    print("TypeError", e)
object.__setattr__(k, 'w', 5)
print(k.w)
object.__delattr__(k, 'w')
print(hasattr(k, 'w'))
try:
    object.__delattr__(k, 'w')
except AttributeError as e:
    print("AttributeError", e)
for f in (lambda: object.__setattr__(1, 'w', 5), lambda: object.__setattr__(k, 1, 5)):
    try:
        f()
    except TypeError as e:
        print("TypeError", e)
print(object.__init__(k))

class BM:
    def m(self): return self
b = BM()
m1 = b.m
m2 = b.m
print(m1 == m2, m1 != m2, m1 == BM().m, hash(m1) == hash(m2), m1() is b, type(m1).__name__)
print(repr(m1), m1.__name__, {m1: 1}[m2])
# The class search does not look into object's namespace (only super() does).
print(hasattr(b, '__init__'), hasattr(b, '__setattr__'), super(BM, b).__init__() is None)
um = BM.m
print(um(b) is b, type(um).__name__)
bl = [1, 2].append
bl(3)
print(type(bl).__name__ == type(m1).__name__ or type(bl).__name__)

class In:
    def __init__(self): return 1
try:
    In()
except TypeError as e:
    print("TypeError", e)
class NewOther:
    def __new__(cls, *a): return 42
    def __init__(self): print("not called")
print(NewOther(1, 2))
class NewSame:
    def __new__(cls, v):
        print("new", cls.__name__, v)
        o = object.__new__(cls)
        o.v = v
        return o
    def __init__(self, v): print("init", v)
n = NewSame(3)
print(n.v, type(NewSame.__dict__['__new__']).__name__)
class NewSub(NewSame):
    pass
print(type(NewSub(4)).__name__)
try:
    int()()
except TypeError as e:
    print("TypeError", e)
try:
    type(len)()
except TypeError as e:
    print("TypeError", e)

class WithDel:
    def __del__(self): print("__del__ called")
w = WithDel()
del w
for i in range(100):
    WithDel()
import gc
gc.collect()
print("end")
