# A keyword argument written before a starred one: the starred items are positional, the keyword stays a
# keyword, and the arguments are evaluated positional ones first.


def f(*args, **kwargs):
    return args, sorted(kwargs.items())


def g(a, b, c=0, *rest, obj=None, **kw):
    return a, b, c, rest, obj, sorted(kw.items())


def trace(label, value):
    print("evaluating", label)
    return value


print(f(obj=6, *[4, 5]))
print(f(1, obj=6, *[4, 5]))
print(f(1, *[2], obj=6, *(3,), x=7, **{"y": 8}))
print(g(obj=6, *[4, 5]))
print(g(c=3, *[1, 2]))
print(g(1, x=9, *[2, 3, 4], obj=5))
print(f(a=trace("a", 1), *trace("star", [2]), b=trace("b", 3), **trace("dict", {"c": 4})))


class C:
    def m(self, *args, **kwargs):
        return args, sorted(kwargs.items())


print(C().m(obj=6, *[4, 5]))
print(C().m(k=1, *(), **{}))
print(g(b=1, *[2]))
try:
    g(a=1, *[2])  # a given twice
except TypeError:
    print("TypeError")
for source in ("f(**{}, *[1])", "f(x=1, 2)", "f(**{}, 2)", "f(1=2)"):
    try:
        exec(source)
    except SyntaxError:
        print("SyntaxError", source)
