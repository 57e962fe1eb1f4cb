# Dicts and sets with hundreds to thousands of entries: keys of every kind are found again by equal keys made
# another way (a string built at run time and the same text written in the program, an int and the equal float
# and bool, a tuple and an equal tuple subclass or named tuple, a str subclass), through growth, deletions and
# re-insertions, copies and the set operators. Every result is printed in sorted form, so slot order plays no
# part.
from collections import namedtuple

Point = namedtuple("Point", "x y")


class Name(str):
    pass


class Pair(tuple):
    pass


class NamedPoint(Point):
    pass


def text(i):
    return "k" + str(i) * 2


# Strings: keys built at run time, looked up by literals, by other run-time strings and by a str subclass.
d = {}
for i in range(600):
    d[text(i)] = i
print(len(d), d["k77"], d["k599599"], d[Name("k55")], "k" + "3" * 2 in d, "k600600" in d)
names = {Name(text(i)): i for i in range(0, 600, 7)}
print(len(names), names[text(70)], names["k1414"], text(71) in names)
for i in range(0, 600, 2):
    del d[text(i)]
print(len(d), sum(d.values()), sum(1 for i in range(600) if text(i) in d))
for i in range(0, 600, 4):
    d[text(i)] = -i
print(len(d), sum(d.values()), sorted(d)[:3], min(d.items()))
del d, names

# Numbers: an int key is found by the equal float and bool, and a float key by the equal int.
n = {i: i * i for i in range(-300, 700)}
print(len(n), n[5.0], n[True], n[-300.0], 700 in n, 699.5 in n)
f = {i + 0.5: i for i in range(500)}
f.update({float(i): -i for i in range(500)})
print(len(f), f[17], f[0], f[499.5], 500 in f)
del n, f

# Tuples: found by equal tuples built anew, by tuple subclasses and named tuples.
grid = {(x, y): x * 100 + y for x in range(40) for y in range(40)}
print(len(grid), grid[(3, 4)], grid[(4, 3)], grid[Pair((39, 1))], grid[Point(7, 8)], (40, 0) in grid)
nested = {((i, str(i)), i % 7): i for i in range(500)}
print(len(nested), nested[((123, "123"), 4)], ((123, "123"), 5) in nested)
points = {Point(i, -i): i for i in range(400)}
print(len(points), points[(10, -10)], points[Pair((11, -11))], (12, 12) in points, points[NamedPoint(13, -13)])
print(grid[NamedPoint(5, 6)], NamedPoint(39, 39) in grid, {NamedPoint(i, 0) for i in range(300)} >= {(7, 0), (8, 0)})
del nested, points

# Churn: a window of live keys slides over many more keys than the table ever holds.
w = {}
for i in range(20000):
    w[i] = i
    if i >= 300:
        del w[i - 300]
print(len(w), min(w), max(w), sum(w) == sum(range(19700, 20000)))

# Copies keep working after deletions on either side.
c = dict(grid)
for x in range(40):
    del c[(x, x)]
g2 = c.copy()
g2[(0, 0)] = -1
del g2[(1, 2)]
print(len(grid), len(c), len(g2), (0, 0) in c, g2[(0, 0)], (1, 2) in c, (1, 2) in g2)
del grid, c, g2, w

# Sets: algebra over large sets of ints, strings and tuples, and removals during a sieve.
left = set(range(2, 3000))
for p in range(2, 55):
    if p in left:
        left -= set(range(p * p, 3000, p))
print(len(left), 2999 in left, 2997 in left, sorted(left)[-3:])
m3 = set(range(0, 3000, 3))
m5 = {x for x in range(0, 3000, 5)}
print(len(m3 & m5), len(m3 | m5), len(m3 - m5), len(m3 ^ m5), m3.isdisjoint(left), {3} <= m3, m5 >= {0, 10})
del left, m3, m5
words = {text(i) for i in range(800)}
print(len(words), "k55" in words, Name("k66") in words, len(words & {text(i) for i in range(700, 900)}))
pairs = frozenset((i, i % 3) for i in range(700))
print(len(pairs), (5, 2) in pairs, Pair((6, 0)) in pairs, (6, 1) in pairs, hash(pairs) == hash(frozenset(pairs)))
del words, pairs
s = set(range(1000))
popped = set()
while len(s) > 10:
    popped.add(s.pop())
print(len(s), len(popped), len(s | popped), s.isdisjoint(popped))
u = set()
for i in range(5000):
    u.add(i)
    u.discard(i - 100)
print(len(u), min(u), max(u))

# popitem empties a large dict entry by entry, and the emptied dict takes new keys again.
p = {i: -i for i in range(1500)}
popped = [p.popitem() for _ in range(1400)]
for i in range(2000, 3000):
    p[i] = i
print(len(p), len(popped), all(k == -v for k, v in popped), sum(p) == sum(range(2000, 3000)) + sum(set(range(1500)) - {k for k, v in popped}))
