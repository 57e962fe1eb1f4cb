# set and frozenset methods; sets print in slot order, so results are sorted
def show(label, f):
    try:
        r = f()
        if isinstance(r, (set, frozenset)):
            r = (type(r).__name__, sorted(r))
        print(label, r)
    except Exception as e:
        print(label, type(e).__name__, e)

def mutate(start, fn):
    s = set(start)
    r = fn(s)
    return (r, sorted(s))

cases = [
    ("set()", lambda: set()),
    ("set(list)", lambda: set([3, 1, 3, 2])),
    ("set(str)", lambda: set("abca")),
    ("set(dict)", lambda: set({1: 2, 3: 4})),
    ("set(1)", lambda: set(1)),
    ("set 2 args", lambda: set([], [])),
    ("frozenset(range)", lambda: frozenset(range(4))),
    ("add", lambda: mutate({1}, lambda s: s.add(2))),
    ("add same", lambda: mutate({1}, lambda s: s.add(1))),
    ("add list", lambda: mutate({1}, lambda s: s.add([]))),
    ("discard", lambda: mutate({1, 2}, lambda s: s.discard(2))),
    ("discard missing", lambda: mutate({1}, lambda s: s.discard(5))),
    ("remove", lambda: mutate({1, 2}, lambda s: s.remove(1))),
    ("remove missing", lambda: mutate({1}, lambda s: s.remove(5))),
    ("pop", lambda: mutate({7}, lambda s: s.pop())),
    ("pop empty", lambda: set().pop()),
    ("clear", lambda: mutate({1, 2}, lambda s: s.clear())),
    ("copy", lambda: {1, 2}.copy()),
    ("copy frozen", lambda: frozenset({1, 2}).copy()),
    ("update", lambda: mutate({1}, lambda s: s.update([2], (3,), range(5, 7)))),
    ("update none", lambda: mutate({1}, lambda s: s.update())),
    ("union", lambda: {1}.union([2, 3])),
    ("union frozen", lambda: frozenset({1}).union({2})),
    ("difference", lambda: {1, 2, 3, 4}.difference([1], {4})),
    ("difference self", lambda: (lambda s: s.difference(s))({1, 2})),
    ("difference none", lambda: {1, 2}.difference()),
    ("difference_update", lambda: mutate({1, 2, 3}, lambda s: s.difference_update([2], [3, 9]))),
    ("difference_update self", lambda: mutate({1, 2, 3}, lambda s: s.difference_update(s))),
    ("intersection", lambda: {1, 2, 3}.intersection([2, 3, 4])),
    ("intersection frozen", lambda: frozenset({1, 2}).intersection({2})),
    ("intersection_update", lambda: mutate({1, 2, 3}, lambda s: s.intersection_update((3, 1, 8)))),
    ("symmetric_difference", lambda: {1, 2}.symmetric_difference([2, 3])),
    ("symmetric_difference self", lambda: (lambda s: s.symmetric_difference(s))({1, 2})),
    ("symmetric_difference_update", lambda: mutate({1, 2}, lambda s: s.symmetric_difference_update({2, 3}))),
    ("symmetric_difference_update self", lambda: mutate({1, 2}, lambda s: s.symmetric_difference_update(s))),
    ("isdisjoint", lambda: ({1, 2}.isdisjoint([3]), {1, 2}.isdisjoint((2,)))),
    ("issubset", lambda: ({1}.issubset([1, 2]), {1, 3}.issubset(range(3)), set().issubset([]))),
    ("issuperset", lambda: ({1, 2}.issuperset([1]), {1}.issuperset({1, 2}), {1}.issuperset(iter([1, 1])))),
    ("frozen add", lambda: frozenset().add(1)),
    ("__contains__", lambda: ({1}.__contains__(1), frozenset({2}).__contains__(1))),
]
for label, f in cases:
    show(label, f)

# many elements
s = set(range(0, 600, 3))
t = set(range(0, 600, 5))
print(len(s), len(t), len(s & t), len(s | t), len(s - t), len(s ^ t), min(s & t), max(s - t))
for i in range(0, 600, 6):
    s.discard(i)
print(len(s), 3 in s, 6 in s)
