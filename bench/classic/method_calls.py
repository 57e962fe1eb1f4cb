N = 280000  # board size: 4000
# Calls of methods: plain, through a subclass and super(), class and static methods, bound methods kept in
# variables, properties and special methods; the counters every call moves are checked at the end.


class Counter:
    def __init__(self):
        self.n = 0

    def bump(self):
        self.n += 1
        return self

    def add(self, k):
        self.n += k

    @property
    def value(self):
        return self.n

    @classmethod
    def make(cls):
        return cls()

    @staticmethod
    def twice(x):
        return 2 * x

    def __len__(self):
        return self.n % 7

    def __eq__(self, other):
        return self.n == other.n


class Stepper(Counter):
    def __init__(self, step):
        super().__init__()
        self.step = step

    def bump(self):
        super().add(self.step)
        return self

    def chain(self):
        return self.bump().bump().bump()


c = Counter.make()
s = Stepper(3)
bump = c.bump
total = 0
for i in range(N):
    c.bump()
    bump()
    c.add(i & 3)
    s.chain()
    total += Counter.twice(i & 1) + len(c)
    if c == s:
        total += 1
    total += s.value & 1
expected_c = 2 * N + sum(i & 3 for i in range(N))
if c.value != expected_c or s.value != 9 * N:
    raise AssertionError("method calls: %d %d" % (c.value, s.value))
print("method_calls", N, c.value, s.value, total)
