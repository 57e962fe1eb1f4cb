# subclasses of dict and OrderedDict reach the native dictionary
from collections import OrderedDict

class Scaled(dict):
    def __getitem__(self, key):
        return super().__getitem__(key) * 10

    def __setitem__(self, key, value):
        super().__setitem__(key, value + 1)

s = Scaled(a=1)
s["b"] = 2
print(s["a"], s["b"], sorted(s.items()), len(s), s.get("b"), "a" in s, isinstance(s, dict))
del s["a"]
print(sorted(s), s.pop("b"), len(s), bool(s))
s.update(c=3)
print(dict.__getitem__(s, "c"), s == {"c": 3}, sorted(s.keys()))

class Counter(dict):
    def add(self, key):
        self[key] = self.get(key, 0) + 1

c = Counter()
for ch in "abracadabra":
    c.add(ch)
print(sorted(c.items()), c.setdefault("z", 0), len(c))

class Log(OrderedDict):
    pass

l = Log()
l["x"] = 1
l["w"] = 2
l.move_to_end("x")
print(list(l), l.popitem(), len(l), isinstance(l, OrderedDict))

class Plain(dict):
    pass

f = Plain.fromkeys("ab", 1)
print(type(f).__name__, sorted(f.items()), type(Log.fromkeys("x")).__name__)
