# collections.deque: a fixed ring that drops from the far end when full, or refuses with flag 1.
from collections import deque

d = deque((), 2)
d.append(1); d.append(2); d.append(3)
print(list(d), len(d), bool(d))
d = deque([1, 2, 3, 4, 5], 3)
print(list(d))
d.appendleft(0)
print(list(d))
d.appendleft(-1)
print(list(d), d.pop(), d.popleft(), list(d))
d.extend(range(10, 14))
print(list(d), d[0], d[1], d[-1], d[-3])
d[0] = "a"; d[-1] = "z"
print(list(d), [x for x in d])

# Wrapping many times round the ring keeps order.
d = deque((), 4)
out = []
for i in range(20):
    d.append(i)
    if i % 3 == 0:
        out.append(d.popleft())
print(list(d), out)
d = deque((), 3)
for i in range(7):
    d.appendleft(i)
print(list(d))
while d:
    print(d.pop(), end=" ")
print(len(d), bool(d))

# maxlen 0 holds nothing.
d = deque([1, 2], 0)
d.append(3)
print(list(d), len(d))

# Errors: full with flag 1 (nothing changes), empty, bad maxlen, bad index, deletion, counts.
d = deque((), 2, 1)
d.append(1); d.append(2)
for label, op in [("append full", lambda: d.append(3)), ("appendleft full", lambda: d.appendleft(0)),
                  ("extend full", lambda: d.extend([9]))]:
    try:
        op()
    except IndexError as e:
        print(label, "IndexError", e, list(d))
e = deque((), 2)
for label, op in [("pop empty", e.pop), ("popleft empty", e.popleft), ("index", lambda: d[2]),
                  ("index negative", lambda: d[-3])]:
    try:
        op()
    except IndexError as err:
        print(label, "IndexError", err)
for label, op in [("negative maxlen", lambda: deque([], -1))]:
    try:
        op()
    except ValueError as err:
        print(label, "ValueError", repr(str(err)))
for label, op in [("one argument", lambda: deque([1])), ("keyword", lambda: deque([], maxlen=2))]:
    try:
        op()
    except TypeError:
        print(label, "TypeError")
try:
    del d[0]
except TypeError:
    print("deletion TypeError")
print(list(deque("abc", 5)), list(deque(iter([1, 2]), 1)))

# A class derived from deque works on its deque part.
class D(deque):
    def total(self):
        return sum(self)
d = D([1, 2, 3], 3)
d.append(4)
print(list(d), len(d), d[0], d.total(), d.popleft(), list(d), isinstance(d, deque))
