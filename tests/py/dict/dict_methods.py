# dict methods, construction and errors; plain dicts iterate in slot order, so results are sorted
def show(label, f):
    try:
        print(label, f())
    except Exception as e:
        print(label, type(e).__name__, e)

def items(d):
    return sorted(d.items(), key=repr)

def mutate(start, fn):
    d = dict(start)
    r = fn(d)
    return (r, items(d))

cases = [
    ("dict()", lambda: dict()),
    ("dict(pairs, kw)", lambda: items(dict([(1, 2), (3, 4)], a=5))),
    ("dict(dict)", lambda: items(dict({1: 2}))),
    ("dict(kw)", lambda: items(dict(a=1, b=2))),
    ("dict(zip)", lambda: items(dict(zip("ab", (1, 2))))),
    ("dict(str pairs)", lambda: items(dict(["ab", "cd"]))),
    ("dict(triple)", lambda: dict([(1, 2, 3)])),
    ("dict(single)", lambda: dict([(1,)])),
    ("dict(int item)", lambda: dict([1])),
    ("dict(list pairs)", lambda: items(dict([[1, 2], [3, 4], (5, 6)]))),
    ("dict(list triple)", lambda: dict([[1, 2], [1, 2, 3]])),
    ("dict(empty list)", lambda: dict([[]])),
    ("dict(range pair)", lambda: items(dict([range(2), "xy"]))),
    ("dict 2 args", lambda: dict({}, {})),
    ("d[k]", lambda: {1: "a"}[1]),
    ("d[missing]", lambda: {1: "a"}[2]),
    ("d[list]", lambda: {1: "a"}[[]]),
    ("get", lambda: {1: "a"}.get(1)),
    ("get missing", lambda: {1: "a"}.get(2)),
    ("get default", lambda: {1: "a"}.get(2, "z")),
    ("setdefault new", lambda: mutate({1: 2}, lambda d: d.setdefault(3))),
    ("setdefault value", lambda: mutate({1: 2}, lambda d: d.setdefault(3, 4))),
    ("setdefault old", lambda: mutate({1: 2}, lambda d: d.setdefault(1, 9))),
    ("pop", lambda: mutate({1: 2, 3: 4}, lambda d: d.pop(1))),
    ("pop default", lambda: {1: 2}.pop(3, None)),
    ("pop missing", lambda: {1: 2}.pop(3)),
    ("popitem", lambda: mutate({1: 2}, lambda d: d.popitem())),
    ("popitem empty", lambda: {}.popitem()),
    ("update dict", lambda: mutate({1: 2}, lambda d: d.update({1: 3, 4: 5}))),
    ("update pairs kw", lambda: mutate({}, lambda d: d.update([("a", 1)], b=2))),
    ("update self", lambda: mutate({1: 2}, lambda d: d.update(d))),
    ("update bad", lambda: mutate({}, lambda d: d.update([(1, 2), (3,)]))),
    ("update 2 args", lambda: {}.update({}, {})),
    ("clear", lambda: mutate({1: 2}, lambda d: d.clear())),
    ("copy", lambda: mutate({1: 2}, lambda d: items(d.copy()))),
    ("fromkeys", lambda: items(dict.fromkeys([1, 2]))),
    ("fromkeys value", lambda: items(dict.fromkeys("ab", 0))),
    ("fromkeys gen", lambda: items(dict.fromkeys((i for i in range(3)), [])))
    ,
    ("move_to_end", lambda: {1: 2}.move_to_end(1)),
    ("del", lambda: mutate({1: 2, 3: 4}, lambda d: d.__delitem__(3))),
    ("del missing", lambda: mutate({1: 2}, lambda d: d.__delitem__(3))),
    ("__getitem__", lambda: {1: 2}.__getitem__(1)),
    ("__setitem__", lambda: mutate({}, lambda d: d.__setitem__("k", "v"))),
]
for label, f in cases:
    show(label, f)

# popitem empties a dict one pair at a time
d = {i: i * i for i in range(10)}
got = []
while d:
    got.append(d.popitem())
print(sorted(got) == [(i, i * i) for i in range(10)], d)

# many keys of many types
d = {}
for i in range(300):
    d[i] = i
    d[str(i)] = -i
    d[(i, i)] = None
print(len(d), d[150], d["299"], (7, 7) in d, (7, 8) in d)
for i in range(0, 300, 2):
    del d[i]
print(len(d), 3 in d, 4 in d, d.get(4, "gone"))
