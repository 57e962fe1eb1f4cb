# A dict or set that grows or shrinks while it is iterated stops the iteration with RuntimeError; changes
# that keep its size (new values for present keys) are allowed.


def add_key(d, k):
    d[k + 100] = 0


def del_key(d, k):
    del d[k]


def pop_key(d, k):
    d.pop(k)


def clear(c, k):
    c.clear()


def popitem(d, k):
    d.popitem()


def update(d, k):
    d.update({k + 100: 0})


def setdefault(d, k):
    d.setdefault(k + 100, 0)


dict_cases = [
    ("add", add_key),
    ("del", del_key),
    ("pop", pop_key),
    ("clear", clear),
    ("popitem", popitem),
    ("update", update),
    ("setdefault", setdefault),
]
views = [("keys", lambda d: d), ("values", lambda d: d.values()), ("items", lambda d: d.items())]
for name, change in dict_cases:
    for view_name, view in views:
        d = {1: 1, 2: 2, 3: 3}
        seen = 0
        try:
            for item in view(d):
                seen += 1
                change(d, 1 if view_name != "keys" else item)
            print(name, view_name, "no error")
        except RuntimeError as e:
            print(name, view_name, "RuntimeError:", e, seen)


def set_add(s, k):
    s.add(k + 100)


def set_discard(s, k):
    s.discard(k)


def set_pop(s, k):
    s.pop()


def set_update(s, k):
    s |= {k + 100}


set_cases = [("add", set_add), ("discard", set_discard), ("pop", set_pop), ("clear", clear), ("|=", set_update)]
for name, change in set_cases:
    s = {1, 2, 3}
    seen = 0
    try:
        for item in s:
            seen += 1
            change(s, item)
        print("set", name, "no error")
    except RuntimeError as e:
        print("set", name, "RuntimeError:", e, seen)

# The same iterator keeps failing once it has reported the change, even when the size is back.
d = {1: 1, 2: 2}
it = iter(d)
next(it)
d[3] = 3
for attempt in range(2):
    try:
        next(it)
    except RuntimeError as e:
        print("again", attempt, e)
    if attempt == 0:
        del d[3]

# Same-size changes go on, and every key is seen once.
d = {1: 1, 2: 2, 3: 3}
for k in d:
    d[k] = k * 10
print(sorted(d.items()))
s = {1, 2, 3}
for k in s:
    s.add(k)
print(sorted(s))
print("still running")
