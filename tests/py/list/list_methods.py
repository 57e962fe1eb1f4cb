# list methods and their errors, case by case
def show(label, f):
    try:
        print(label, f())
    except Exception as e:
        print(label, type(e).__name__, e)

def run(ops):
    for label, f in ops:
        show(label, f)

def mutate(start, fn):
    x = list(start)
    r = fn(x)
    return (r, x)

run([
    ("append", lambda: mutate([1], lambda x: x.append(2))),
    ("extend list", lambda: mutate([1], lambda x: x.extend([2, 3]))),
    ("extend self", lambda: mutate([1, 2], lambda x: x.extend(x))),
    ("extend tuple", lambda: mutate([1], lambda x: x.extend((2, 3)))),
    ("extend gen", lambda: mutate([1], lambda x: x.extend(i * i for i in range(3)))),
    ("extend str", lambda: mutate([], lambda x: x.extend("ab"))),
    ("extend int", lambda: mutate([], lambda x: x.extend(5))),
    ("insert 0", lambda: mutate([1, 2], lambda x: x.insert(0, 9))),
    ("insert mid", lambda: mutate([1, 2], lambda x: x.insert(1, 9))),
    ("insert end", lambda: mutate([1, 2], lambda x: x.insert(100, 9))),
    ("insert -1", lambda: mutate([1, 2], lambda x: x.insert(-1, 9))),
    ("insert -100", lambda: mutate([1, 2], lambda x: x.insert(-100, 9))),
    ("pop", lambda: mutate([1, 2, 3], lambda x: x.pop())),
    ("pop 0", lambda: mutate([1, 2, 3], lambda x: x.pop(0))),
    ("pop -2", lambda: mutate([1, 2, 3], lambda x: x.pop(-2))),
    ("pop empty", lambda: mutate([], lambda x: x.pop())),
    ("pop range", lambda: mutate([1], lambda x: x.pop(5))),
    ("remove", lambda: mutate([1, 2, 1], lambda x: x.remove(1))),
    ("remove missing", lambda: mutate([1], lambda x: x.remove(2))),
    ("index", lambda: [5, 6, 7, 6].index(6)),
    ("index start", lambda: [5, 6, 7, 6].index(6, 2)),
    ("index start end", lambda: [5, 6, 7, 6].index(7, -3, -1)),
    ("index missing", lambda: [1].index(2)),
    ("index outside", lambda: [5, 6, 7].index(5, 1, 3)),
    ("count", lambda: [1, 2, 1, 1.0, True].count(1)),
    ("count none", lambda: [].count(1)),
    ("reverse", lambda: mutate([1, 2, 3, 4], lambda x: x.reverse())),
    ("reverse odd", lambda: mutate([1, 2, 3], lambda x: x.reverse())),
    ("clear", lambda: mutate([1, 2], lambda x: x.clear())),
    ("copy", lambda: mutate([1, [2]], lambda x: x.copy())),
    ("list()", lambda: list()),
    ("list(str)", lambda: list("abc")),
    ("list(dict)", lambda: sorted(list({1: 2, 3: 4}))),
    ("list(range)", lambda: list(range(3))),
    ("list 2 args", lambda: list(1, 2)),
    ("list kw", lambda: list(x=1)),
])

# the copy is shallow and a new object
a = [1, [2]]
b = a.copy()
b[1].append(3)
print(a, b, a is b)
