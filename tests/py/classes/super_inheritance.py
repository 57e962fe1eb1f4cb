# Inheritance and super(): both forms, through classmethods, properties and descriptors, __new__ chains,
# and the depth-first left-to-right search order through several bases.
class A:
    def __init__(self): print("A.init"); self.a = 1
    def who(self): return "A"
    @classmethod
    def cm(cls): return "A.cm " + cls.__name__
    @staticmethod
    def sm(): return "A.sm"
    @property
    def pr(self): return "A.pr"
class B(A):
    def __init__(self): print("B.init"); super().__init__()
    def who(self): return "B>" + super().who()
    def cm2(self): return super().cm()
    def sm2(self): return super().sm()
    def pr2(self): return super().pr
class C(B):
    def __init__(self): super(C, self).__init__(); print("C.init")
    def who(self): return "C>" + super(C, self).who() + "|" + super(B, self).who()
c = C()
print(c.who(), c.a, c.cm2(), c.sm2(), c.pr2())
print(super(C, c).who(), super(B, c).who(), super(C, C).cm())
class M:
    @classmethod
    def make(cls): return cls.__name__
class N(M):
    @classmethod
    def make(cls): return "N>" + super().make()
print(N.make(), N().make())
class S1:
    def f(self):
        s = super()
        return s.__init__() is None
    def g(self):
        return __class__.__name__
print(S1().f(), S1().g())
print(str(super(B, c)).startswith("<super: <class 'B'>, "))
for f in (lambda: super(1, c), lambda: super(C, 1), lambda: super(C), lambda: super(B, c).nothing):
    try:
        f()
    except (TypeError, AttributeError) as e:
        print(type(e).__name__)
try:
    super(B, c).x = 1
except AttributeError:
    print("AttributeError store through super")

class Desc:
    def __get__(self, obj, t): return ("desc", type(obj).__name__, t.__name__)
class DC:
    d = Desc()
class DD(DC):
    def get(self): return super().d
print(DD().get(), DD().d)
class WP:
    w = property(None, lambda s, v: None)
class WP2(WP):
    def get(self): return super().w
try:
    WP2().get()
except AttributeError:
    print("AttributeError unreadable")

class NewA:
    def __new__(cls, *a):
        print("NewA.new", cls.__name__, a)
        return super().__new__(cls)
    def __init__(self, *a): print("NewA.init", a)
class NewB(NewA):
    def __new__(cls, *a):
        print("NewB.new", cls.__name__)
        return super().__new__(cls, *a)
print(type(NewB(1, 2)).__name__, type(NewA.__dict__['__new__']).__name__)

# The search is depth first, left to right: D1 finds x through B1 and A1 before C1.
class A1: x = 1
class B1(A1): pass
class C1(A1): x = 2
class D1(B1, C1): pass
print(D1().x, D1.x)
class L1:
    def f(self): return "L1"
class R1:
    def f(self): return "R1"
    def g(self): return "R1.g"
class LR(L1, R1):
    pass
print(LR().f(), LR().g(), LR.__bases__ == (L1, R1), A1.__bases__ == (object,), object.__bases__, B1.__bases__ == (A1,))
class Mix1:
    def __init__(self): print("Mix1")
class Mix2:
    def __init__(self): print("Mix2")
class MM(Mix1, Mix2):
    def __init__(self): super().__init__()
MM()
class MM2(Mix1, Mix2):
    pass
MM2()
class Deep(LR, MM):
    pass
print(Deep().g(), isinstance(Deep(), Mix2), issubclass(Deep, (int, R1)))
class Over(B):
    def who(self): return "Over>" + B.who(self)
print(Over().who())
