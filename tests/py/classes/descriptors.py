# Descriptors: property (getter, setter, deleter, decorator forms, doc), staticmethod, classmethod,
# objects with __get__/__set__/__delete__, __set_name__, and descriptors added after class creation.
class P:
    def __init__(self): self._x = 1
    @property
    def x(self): return self._x
    @x.setter
    def x(self, v): print("set x", v); self._x = v
    @x.deleter
    def x(self): print("del x"); del self._x
    @property
    def ro(self): return "ro"
    wo = property(None, lambda self, v: print("wo", v))
    both = property(lambda self: "g", doc="documented")
    pos = property(lambda self: "pos", None, None, "doc")
p = P()
print(p.x); p.x = 5; print(p.x, p.__dict__); del p.x; print(p.__dict__)
print(p.ro, p.both, p.pos)
for f in (lambda: setattr(p, 'ro', 1), lambda: delattr(p, 'ro'), lambda: p.wo):
    try:
        f()
    except AttributeError as e:
        print("AttributeError", e)
p.wo = 3
print(type(P.x).__name__, isinstance(P.__dict__['x'], property), P.x is P.__dict__['x'])
class Q(P):
    pass
q = Q(); q.x = 9; print(q.x, Q.ro is P.ro)
pr = property(lambda s: 1)
pr2 = pr.setter(lambda s, v: 0)
pr3 = pr2.getter(lambda s: 2).deleter(lambda s: 0)
print(pr is pr2, pr2 is pr3, type(pr2).__name__)
class UsesPr:
    a = pr
    c = pr3
print(UsesPr().a, UsesPr().c)
try:
    property(1, 2, 3, 4, 5)
except TypeError:
    print("TypeError too many")

class St:
    @staticmethod
    def s(a, b=2): return a + b
    @classmethod
    def c(cls, a): return (cls.__name__, a)
    def m(self): return "m"
class St2(St): pass
print(St.s(1), St().s(1, 3), St.c(1), St().c(2), St2.c(3), St2().c(4))
print(type(St.__dict__['s']).__name__, type(St.__dict__['c']).__name__)
print(St.m(St()), St().m(), St2.s(5))
class Alt:
    def plain(x): return ("plain", x)
    s = staticmethod(plain)
    c = classmethod(plain)
print(Alt.s(1), Alt().s(2), Alt.c()[1].__name__, Alt().c()[1].__name__)
for f in (lambda: staticmethod(), lambda: classmethod(1, 2), lambda: staticmethod(f=1)):
    try:
        f()
    except TypeError:
        print("TypeError")

class Desc:
    def __init__(self): self.store = {}
    def __set_name__(self, owner, name):
        print("set_name", owner.__name__, name)
        self.name = name
    def __get__(self, obj, objtype=None):
        if obj is None: return self
        return ("get", self.name, self.store.get(id(obj)), objtype.__name__)
    def __set__(self, obj, v): print("__set__", self.name, v); self.store[id(obj)] = v
    def __delete__(self, obj): print("__delete__", self.name); self.store.pop(id(obj), None)
class D:
    a = Desc()
    b = Desc()
d = D()
print(d.a); d.a = 10; print(d.a); del d.a; print(d.a); d.b = 1; print(d.b)
print('a' in d.__dict__, 'b' in d.__dict__)
class DSub(D):
    pass
print(DSub().a[3])
class GetOnly:
    def __get__(self, obj, t): return ("getonly", t.__name__)
class G:
    g = GetOnly()
gg = G()
print(gg.g)
gg.g = 1
print(gg.g, G().g)
class SetNameOnly:
    def __set_name__(self, owner, name): print("sn", owner.__name__, name)
class H:
    z = SetNameOnly()
print(type(H.z).__name__)
X = type('X', (), {'w': SetNameOnly()})

# Added after the class exists.
class Dyn:
    pass
Dyn.p = property(lambda self: "dynprop")
Dyn.m = lambda self: "dynmeth"
print(Dyn().p, Dyn().m())
class Base:
    pass
class Sub(Base):
    pass
try:
    Base.q = property(lambda self: 1)
except AttributeError as e:
    print("AttributeError", e)
try:
    Base.__setattr__ = lambda self, n, v: None
except AttributeError as e:
    print("AttributeError", e)
Base.plain = 5
print(Sub.plain, Sub().plain)
del Base.plain
print(hasattr(Sub, 'plain'))

# A class stored as a class attribute is no descriptor, even when it defines __get__/__set__.
class Inner:
    def __get__(self, obj, t): return "descr"
    def __set__(self, obj, v): print("Inner.__set__")
class Outer:
    I = Inner
    held = Inner()
    @property
    def p(self): return 1
o = Outer()
print(o.I is Inner, o.held, o.p)
o.I = 5
o.held = 6
print(o.I, o.held)
class OuterSub(Outer):
    def g(self): return super().I is Inner, super().held
print(OuterSub().g())
