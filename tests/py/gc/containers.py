# Dicts and sets that grow far past the first heap area, with deletions and re-insertions on colliding
# keys, and repeated unbounded recursion: the heap and the maps stay consistent.
d = {}
for i in range(3000):
    d[i * 7] = str(i)
for i in range(0, 3000, 3):
    del d[i * 7]
for i in range(0, 3000, 6):
    d[i * 7] = i
print(len(d), d[7], d[0], d[6 * 7], sum(1 for k in d if k % 2 == 0))
s = set()
for i in range(2000):
    s.add(i % 700)
for i in range(0, 700, 2):
    s.discard(i)
print(len(s), 1 in s, 2 in s)
names = {}
for w in ["alpha", "beta", "gamma", "delta"] * 100:
    names[w] = names.get(w, 0) + 1
print(names["alpha"], names["delta"], len(names))
big = [[j for j in range(i % 10)] for i in range(1500)]
print(sum(len(x) for x in big))
def rec(n):
    return rec(n + 1)
for _ in range(3):
    try:
        rec(0)
    except RuntimeError:
        pass
print("done")
