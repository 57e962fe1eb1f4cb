# Names and attributes read again after the maps holding them changed: deletions, growth, shadowing,
# re-insertion in other places, and new objects laid out differently in the memory of freed ones.
import gc

g1 = 1

def read_g1():
    return g1

def read_len():
    return len("abc")

print(read_g1(), read_len())
del g1
try:
    read_g1()
except NameError:
    print("NameError after del")
for i in range(40):
    globals()["filler%d" % i] = i
g1 = "back"
print(read_g1(), filler39)

len = lambda s: -1
print(read_len())
del len
print(read_len())

# A key made at run time (not interned when built) names the same global.
globals()["".join(["dyn", "amic"])] = 7
print(dynamic)
dynamic = 8
print(globals()["".join(["dyn", "amic"])], dynamic)


class Base:
    a = "class a"

    def m(self):
        return "Base.m"


class Sub(Base):
    pass


o = Sub()
print(o.a, o.m())
o.a = "instance a"
print(o.a)
del o.a
print(o.a)
for i in range(30):
    setattr(o, "x%d" % i, i)
o.a = "instance a again"
print(o.a, o.x29)
Sub.m = lambda self: "Sub.m"
print(o.m())
del Sub.m
print(o.m())
Base.a = "changed class a"
del o.a
print(o.a)
del Base.a
try:
    o.a
except AttributeError:
    print("AttributeError after del")


def layouts(n):
    out = []
    for k in range(n):
        p = Base()
        names = ["p%d" % j for j in range(k % 7)]
        for j, name in enumerate(reversed(names)):
            setattr(p, name, j)
        p.v = k
        out.append(p.v + sum(getattr(p, name) for name in names))
        del p
        gc.collect()
    return out


print(layouts(20))

ns = {}
exec("x = 1\ndef f():\n    return x\n", ns)
print(ns["f"]())
del ns["x"]
ns["x"] = 2
print(ns["f"]())
for i in range(20):
    ns["y%d" % i] = i
ns["x"] = 3
print(ns["f"]())
