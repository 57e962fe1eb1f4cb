# set work: building, membership (two thirds of the probes miss) and the set algebra between sets of a few
# thousand items
N = 3000
a = set()
for i in range(N):
    a.add(i * 3)
b = set(range(0, N * 3, 5))
hits = 0
for rep in range(10):
    for i in range(N):
        if i in a:
            hits += 1
sizes = 0
for rep in range(10):
    sizes += len(a | b) + len(a & b) + len(a - b) + len(a ^ b)
c = set(a)
c.difference_update(b)
c.intersection_update(range(0, N, 2))
words = set()
for i in range(N):
    words.add("w" + str(i % 500))
print(hits, sizes, len(c), len(words), a.issubset(range(N * 3)), b.isdisjoint([1, 2]))
