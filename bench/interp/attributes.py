N = 200000  # size: loop iterations
# Attribute reads and stores on an instance, a class attribute through the instance, a global and a builtin
# read inside a function: the name lookups of an object-oriented inner loop.
SCALE = 3


class Point:
    origin = 0

    def __init__(self, x, y):
        self.x = x
        self.y = y

    def norm1(self):
        return abs(self.x) + abs(self.y) + self.origin


def run(n):
    p = Point(1, -2)
    total = 0
    for i in range(n):
        p.x = i & 15
        total += p.norm1() * SCALE + p.y
    return total


print(run(N))
