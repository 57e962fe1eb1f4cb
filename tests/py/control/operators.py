# operator dispatch: reflected and in-place fallbacks, error messages, unpacking errors, truth and membership
class V:
    def __init__(self, v):
        self.v = v
    def __add__(self, other):
        return V(self.v + (other.v if isinstance(other, V) else other))
    def __radd__(self, other):
        return V(other + self.v)
    def __lt__(self, other):
        return self.v < other.v
    def __bool__(self):
        return self.v != 0
    def __repr__(self):
        return "V(" + repr(self.v) + ")"

a = V(1)
a += V(2)
print(a, 1 + V(5), V(1) + 4, V(1) < V(2), bool(V(0)), not V(3))
print(sorted([V(3), V(1), V(2)]))
for expr in [lambda: V(1) - V(2), lambda: 1 - "a", lambda: [] + (), lambda: -"x", lambda: V(1) @ 3]:
    try:
        expr()
    except TypeError as e:
        print("TypeError:", e)
for src in [lambda: [1, 2, 3], lambda: (1,), lambda: iter([1])]:
    try:
        x, y = src()
    except ValueError as e:
        print("ValueError:", e)
try:
    p, *q, r = (1,)
except ValueError as e:
    print("ValueError:", e)
try:
    p, *q, r = iter([1])
except ValueError as e:
    print("ValueError:", e)
p, *q, r = iter(range(6))
print(p, q, r)
print(3 in [1, 2, 3], "b" in "abc", 2 in {2: 0}, 5 in range(10), None is None, [] is not [])
print(1 == 1.0, hash(1) == hash(True), (1, 2) < (1, 3), [1, 2] == [1, 2])
class OnlyGetItem:
    def __getitem__(self, i):
        if i > 2:
            raise IndexError
        return i * i
print(list(OnlyGetItem()), [x for x in OnlyGetItem()])
