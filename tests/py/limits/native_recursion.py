# Native code that calls itself through Python objects, never through a bytecode function, stops at the
# C-stack check with RuntimeError and the board keeps running. CPython raises RecursionError (a subclass of
# RuntimeError) and appends what it was doing to the same message, so only the message's first words are
# printed.


def report(name, fun):
    try:
        fun()
        print(name, "no error")
    except RuntimeError as e:
        print(name, str(e)[: len("maximum recursion depth exceeded")])


t = ()
u = ()
for i in range(4000):
    t = (t,)
    u = (u,)
selfref_a = []
selfref_a.append(selfref_a)
selfref_b = []
selfref_b.append(selfref_b)
dict_a = {}
dict_a[1] = dict_a
dict_b = {}
dict_b[1] = dict_b


def instance_as(method):
    # A class whose special method, and whose __call__, is one of its own instances.
    cls = type("Looping", (), {})
    obj = cls()
    setattr(cls, method, obj)
    cls.__call__ = obj
    return obj


calls = instance_as("__call__")
reprs = instance_as("__repr__")
hashes = instance_as("__hash__")
iters = instance_as("__iter__")
eqs = instance_as("__eq__")
lens = instance_as("__len__")
items = instance_as("__getitem__")
adds = instance_as("__add__")

nested_gen = iter([])
for i in range(2000):
    nested_gen = (x for x in nested_gen)

cases = [
    ("tuple ==", lambda: t == u),
    ("tuple <", lambda: t < u),
    ("in list", lambda: t in [u]),
    ("dict values", lambda: {1: t} == {1: u}),
    ("sorted", lambda: sorted([t, u])),
    ("self-referencing lists", lambda: selfref_a == selfref_b),
    ("self-referencing dicts", lambda: dict_a == dict_b),
    ("__call__", lambda: calls()),
    ("__repr__", lambda: repr(reprs)),
    ("__hash__", lambda: hash(hashes)),
    ("__iter__", lambda: iter(iters)),
    ("__eq__", lambda: eqs == 1),
    ("__len__", lambda: len(lens)),
    ("__getitem__", lambda: items[0]),
    ("__add__", lambda: adds + 1),
    ("nested generators", lambda: list(nested_gen)),
]
for name, fun in cases:
    report(name, fun)

# A descriptor class whose __get__ is one of its own instances. The board binds the __get__ it finds like any
# other method, and binding asks that instance's __get__ again, so the lookup itself recurses (CPython calls
# the instance unbound and raises TypeError).
class Descriptor:
    def __get__(self, obj, owner):
        return 1


class Owner:
    x = Descriptor()


print("descriptor before", Owner().x)
Descriptor.__get__ = Descriptor()
report("descriptor __get__", lambda: Owner().x)

# CPython hashes nested tuples without a depth check (its C stack is larger); the board's stack can't
# hold this nesting, so here the check stops it as well.
report("hash of nested tuples", lambda: hash(t))
# The nested data above is no longer needed: the heap makes room for the classes below.
del t, u, nested_gen, cases
# Classes whose bases nest deeply, each level with a second base: making them, and searching them for a
# base class or an attribute, goes down the first bases by recursion here. The classes are made as deep as
# the stack lets them (CPython makes all of them), then each search either finishes or meets the check,
# depending on the build's frame sizes (CPython searches a linear order).
deep = type("Deep", (), {})
side = type("Side", (), {})
try:
    for i in range(2000):
        deep = type("Deep", (deep, side), {})
except RuntimeError as e:
    if e.args[0] != "maximum recursion depth exceeded":
        print("making classes:", e)


def stopped(name, fun):
    try:
        fun()
        print(name, "ended")
    except (AttributeError, RuntimeError) as e:
        ok = isinstance(e, AttributeError) or e.args[0] == "maximum recursion depth exceeded"
        print(name, "ended" if ok else e)


stopped("deep bases issubclass", lambda: issubclass(deep, int))
stopped("deep bases isinstance", lambda: isinstance(deep(), int))
stopped("deep bases attribute", lambda: deep().missing)
print("still running")
