# Attribute reads and writes of instances where the common answer (a member of the instance, a plain function
# of the class or of a single base) is not the whole story: each case is read at one site from instances
# that differ, so a remembered answer of an earlier instance would show.


class Base:
    kind = "base"

    def who(self):
        return "Base.who"

    def over(self):
        return "Base.over"


class Child(Base):
    def over(self):
        return "Child.over"


class Grand(Child):
    pass


def call_who(o):
    return o.who()


def read_over(o):
    return o.over


# Methods found in the class, in its bases, and shadowed by a member of one instance.
g = Grand()
shadow = Grand()
shadow.who = lambda: "member who"
for o in (Base(), Child(), g, shadow, g):
    print(type(o).__name__, call_who(o), read_over(o)())

# A method added to a subclass after its instances were read, then removed again.
print(call_who(g))
Grand.who = lambda self: "Grand.who (added)"
print(call_who(g))
del Grand.who
print(call_who(g))

# The same name as a method, a plain class attribute, a staticmethod, a classmethod and a property.
class Kinds:
    def m(self):
        return "method"

    s = staticmethod(lambda: "static")
    c = classmethod(lambda cls: "class " + cls.__name__)
    value = 5

    @property
    def p(self):
        return "property"


class SubKinds(Kinds):
    pass


def call_attr(o, name):
    a = getattr(o, name)
    return a() if callable(a) else a


for o in (Kinds(), SubKinds()):
    print(o.m(), o.s(), o.c(), o.value, o.p, [call_attr(o, n) for n in ("m", "s", "c", "value", "p")])

# A property's setter; a class whose __setattr__ intercepts stores; a member named like a property.
class Guarded:
    def __init__(self):
        self._x = 0

    @property
    def x(self):
        return self._x

    @x.setter
    def x(self, v):
        self._x = v * 10


class Logged:
    def __setattr__(self, name, value):
        print("set", name, value)
        object.__setattr__(self, name, value)


def store(o, v):
    o.x = v
    return o.x


print(store(Guarded(), 4), store(Logged(), 5), store(Base(), 6))

# Members added in different orders: instances of one class whose members sit in different slots.
def fill(o, names):
    for i, n in enumerate(names):
        setattr(o, n, i)
    return o


def read_abc(o):
    return (o.a, o.b, o.c)


names = ["a", "b", "c", "d", "e", "f", "g", "h", "i", "j"]
objs = [fill(Base(), names), fill(Base(), names[::-1]), fill(Base(), names[3:] + names[:3])]
for o in objs + objs[::-1]:
    print(read_abc(o))
del objs[0].b
try:
    read_abc(objs[0])
except AttributeError as e:
    print("AttributeError", e)

# __class__ and __dict__ read at the same site as plain members.
def special(o, name):
    return getattr(o, name)


m = Base()
m.y = 1
print(special(m, "y"), special(m, "__class__").__name__, special(m, "__dict__"))

# Multiple inheritance and a native base: the method comes from the right class.
class Left:
    def side(self):
        return "left"


class Right:
    def side(self):
        return "right"

    def only_right(self):
        return "only right"


class Both(Left, Right):
    pass


class MyList(list):
    def first(self):
        return self[0]


def call_side(o):
    return o.side()


print(call_side(Both()), call_side(Right()), Both().only_right())
ml = MyList([3, 4])
ml.append(5)
print(ml.first(), len(ml), ml)

# A missing attribute, with and without __getattr__.
class Fallback:
    def __getattr__(self, name):
        return "fallback " + name


def read_missing(o):
    return o.missing


print(read_missing(Fallback()))
try:
    read_missing(Base())
except AttributeError as e:
    print("AttributeError", e)

# A member deleted at one site and read again at another: the class attribute shows through; deleting it
# again is an error.
def read_kind(o):
    return o.kind


def drop_kind(o):
    del o.kind


b = Base()
b.kind = "member"
print(read_kind(b))
drop_kind(b)
print(read_kind(b), b.__dict__)
try:
    drop_kind(b)
except AttributeError:
    print("AttributeError on a second delete")
b.kind = "member again"
print(read_kind(b), read_kind(Base()))
