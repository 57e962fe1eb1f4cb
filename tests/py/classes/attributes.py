# Attribute access: instance members over class members, __getattr__ and the names it is never asked
# for, __setattr__/__delattr__, the __dict__ snapshots of instances and classes, class attribute stores.
class GA:
    x = 1
    def __init__(self): self.y = 2
    def __getattr__(self, name):
        print("getattr", name)
        if name.startswith("dyn"): return name.upper()
        raise AttributeError(name)
g = GA()
print(g.x, g.y, g.dyn_a, getattr(g, 'dynb'), hasattr(g, 'nope'), getattr(g, 'nope', 'dflt'))
try:
    g.other
except AttributeError as e:
    print("AttributeError", e)
# Never passed to __getattr__ (looked up by the descriptor and attribute-store machinery).
for n in ['__get__', '__set__', '__delete__', '__set_name__', '__setattr__', '__delattr__', '__getattr__']:
    print(n, hasattr(g, n) if n != '__getattr__' else True)

class SA:
    def __init__(self): self.a = 1
    def __setattr__(self, name, value):
        print("setattr", name, value)
        object.__setattr__(self, name, value * 2)
    def __delattr__(self, name):
        print("delattr", name)
        object.__delattr__(self, name)
s = SA()
print(s.a)
s.b = 5
print(s.b, sorted(s.__dict__.items()))
del s.b
print(hasattr(s, 'b'))
try:
    del s.zz
except AttributeError as e:
    print("AttributeError", e)
setattr(s, 'c', 7); print(s.c)
delattr(s, 'c'); print(hasattr(s, 'c'))
class SASub(SA):
    pass
t = SASub(); t.q = 1; print(t.q)

class Plain:
    pass
p = Plain()
p.a = 1
d = p.__dict__
print(d)
p.b = 2
print(d, sorted(p.__dict__))
for f in (lambda: d.__setitem__('z', 1), lambda: d.pop('a'), lambda: d.clear()):
    try:
        f()
    except TypeError:
        print("TypeError fixed dict")
print(d)
for f in (lambda: delattr(p, 'missing'), lambda: Plain.missing, lambda: p.missing):
    try:
        f()
    except AttributeError as e:
        print("AttributeError", e)
del p.a
print(hasattr(p, 'a'), p.__class__ is Plain, p.__class__.__name__)
setattr(p, 'name with space', 1)
print(getattr(p, 'name with space'))

class CA:
    v = 1
    def m(self): return 2
cd = CA.__dict__
print(cd['v'], 'm' in cd, Plain.__name__, type(cd).__name__)
try:
    cd['w'] = 2
except TypeError:
    print("TypeError fixed dict")
CA.w = 3
print(CA.w, CA().w, 'w' in cd, 'w' in CA.__dict__)
del CA.w
try:
    del CA.w
except AttributeError as e:
    print("AttributeError", e)
try:
    int.foo = 1
except (AttributeError, TypeError) as e:
    print("cannot set on a built-in type")
c = CA(); c.m = lambda: "inst"; print(c.m(), CA().m())
c.v = 10; print(c.v, CA.v)
del c.v
print(c.v)
class Cnt:
    n = 0
    def __init__(self): Cnt.n += 1; self.id = Cnt.n
ids = [Cnt().id for _ in range(3)]
print(Cnt.n, ids)
class Many:
    pass
m = Many()
for i in range(50):
    setattr(m, "a%d" % i, i)
print(sum(getattr(m, "a%d" % i) for i in range(50)), len(m.__dict__))
