# classes: methods, inheritance, super, properties, class and static methods, special methods
class Point:
    count = 0

    def __init__(self, x, y):
        self.x = x
        self.y = y
        Point.count += 1

    def __add__(self, other):
        return Point(self.x + other.x, self.y + other.y)

    def __eq__(self, other):
        return self.x == other.x and self.y == other.y

    def __repr__(self):
        return "Point(%d, %d)" % (self.x, self.y) if False else "Point(" + str(self.x) + ", " + str(self.y) + ")"

    @property
    def norm1(self):
        return abs(self.x) + abs(self.y)

    @staticmethod
    def origin():
        return Point(0, 0)

    @classmethod
    def name(cls):
        return cls.__name__

p = Point(1, 2) + Point(3, 4)
print(p, p.norm1, Point.origin(), Point.name(), Point.count, p == Point(4, 6))

class Base:
    def hello(self):
        return "base"

class Child(Base):
    def hello(self):
        return "child+" + super().hello()

print(Child().hello(), isinstance(Child(), Base), issubclass(Child, Base))

class Seq:
    def __init__(self, n):
        self.n = n
    def __len__(self):
        return self.n
    def __getitem__(self, i):
        if i >= self.n:
            raise IndexError
        return i * 10
    def __contains__(self, v):
        return v == 42

s = Seq(3)
print(len(s), s[1], list(s), 42 in s, 1 in s)

class Counter:
    def __init__(self):
        self.i = 0
    def __iter__(self):
        return self
    def __next__(self):
        self.i += 1
        if self.i > 3:
            raise StopIteration
        return self.i

print(list(Counter()))
try:
    Point(1, 2).missing
except AttributeError as e:
    print("AttributeError:", e)
class WithCall:
    def __call__(self, a):
        return a * 2
print(WithCall()(21), callable(WithCall()), callable(1))
class Ctx:
    def __enter__(self):
        print("enter")
        return self
    def __exit__(self, t, v, tb):
        print("exit", t.__name__ if t else None)
        return True
with Ctx() as c:
    raise ValueError("swallowed")
print("after with")
for i in range(3):
    with Ctx():
        if i == 1:
            break
print("broke at", i)
class E(Exception):
    def __init__(self, msg):
        super().__init__("E:" + msg)
print(E("x"), repr(E("y")))
print(getattr(p, "x"), hasattr(p, "zz"), getattr(p, "zz", "dflt"))
