# dict operators, views, equality, printing, OrderedDict
from collections import OrderedDict

def show(label, f):
    try:
        print(label, f())
    except Exception as e:
        print(label, type(e).__name__, e)

cases = [
    ("==", lambda: {1: 2, 3: 4} == {3: 4, 1: 2}),
    ("== value", lambda: {1: 2} == {1: 3}),
    ("== size", lambda: {1: 2} == {1: 2, 3: 4}),
    ("== list", lambda: {1: 2} == [(1, 2)]),
    ("!=", lambda: {1: 2} != {1: 2}),
    ("<", lambda: {1: 2} < {1: 2}),
    ("in", lambda: 1 in {1: 2}),
    ("in value", lambda: 2 in {1: 2}),
    ("len", lambda: len({1: 2, 3: 4})),
    ("bool", lambda: (bool({}), bool({0: 0}))),
    ("|", lambda: sorted(({1: 2} | {3: 4, 1: 5}).items())),
    ("| pairs", lambda: sorted(({1: 2} | [(6, 7)]).items())),
    ("| int", lambda: {1: 2} | 5),
    ("hash", lambda: hash({})),
    ("repr one", lambda: repr({"a": [1, "b"]})),
    ("repr empty", lambda: repr({})),
    ("str keys", lambda: str({"k": "v"})),
    ("keys", lambda: sorted({1: 2, 3: 4}.keys())),
    ("values", lambda: sorted({1: 2, 3: 4}.values())),
    ("items", lambda: sorted({1: 2, 3: 4}.items())),
    ("keys in", lambda: (1 in {1: 2}.keys(), 2 in {1: 2}.keys())),
    ("view len", lambda: (len({1: 2}.keys()), len({}.values()), bool({}.items()), bool({1: 1}.items()))),
    ("view repr", lambda: ({1: 2}.keys(), {1: 2}.values(), {1: 2}.items())),
    ("values hash", lambda: type(hash({}.values())).__name__),
    ("keys hash", lambda: hash({}.keys())),
    ("od repr", lambda: OrderedDict([("z", 1), ("a", 2)])),
    ("od empty", lambda: OrderedDict()),
    ("od list", lambda: list(OrderedDict([("z", 1), ("a", 2), ("m", 3)]))),
    ("od views", lambda: (lambda o: (o.keys(), o.values(), o.items()))(OrderedDict(b=1, a=2))),
    ("od == od", lambda: OrderedDict(a=1, b=2) == OrderedDict(a=1, b=2)),
    ("od == od order", lambda: OrderedDict(a=1, b=2) == OrderedDict(b=2, a=1)),
    ("od == dict", lambda: OrderedDict(a=1) == {"a": 1}),
    ("dict == od", lambda: {"a": 1} == OrderedDict(a=1)),
    ("od popitem", lambda: (lambda o: (o.popitem(), o))(OrderedDict(a=1, b=2, c=3))),
    ("od popitem empty", lambda: OrderedDict().popitem()),
    ("od pop", lambda: (lambda o: (o.pop("b"), o))(OrderedDict(a=1, b=2, c=3))),
    ("od move_to_end", lambda: (lambda o: (o.move_to_end("a"), o))(OrderedDict(a=1, b=2, c=3))),
    ("od move_to_end first", lambda: (lambda o: (o.move_to_end("c", last=False), o))(OrderedDict(a=1, b=2, c=3))),
    ("od move_to_end missing", lambda: OrderedDict(a=1).move_to_end("x")),
    ("od fromkeys", lambda: OrderedDict.fromkeys("cab", 0)),
    ("od copy", lambda: (lambda c: (type(c).__name__, c))(OrderedDict(x=1, y=2).copy())),
    ("od |", lambda: OrderedDict(x=1) | {"y": 2}),
    ("od update", lambda: (lambda o: (o.update([("q", 1)], r=2), o))(OrderedDict(p=0))),
    ("od type", lambda: (type(OrderedDict()).__name__, isinstance(OrderedDict(), dict))),
    ("od setdefault", lambda: (lambda o: (o.setdefault("n", 5), o))(OrderedDict(m=4))),
    ("od reinsert", lambda: (lambda o: (o.__delitem__("a"), o.__setitem__("a", 9), o))(OrderedDict(a=1, b=2))),
    ("od literal", lambda: OrderedDict({"z": 1, "y": 2, "x": 3})),
]
for label, f in cases:
    show(label, f)

x = {1: 2}
y = x
x |= {3: 4}
x |= [(5, 6)]
print(sorted(x.items()), x is y)

# views are live
d = {1: 2}
k = d.keys()
d[3] = 4
print(sorted(k), len(k))
for key, value in sorted(d.items()):
    print(key, value)
