# dict work on present keys: int and str keys stored, looked up, updated and deleted; a counting dict;
# OrderedDict inserts and pops
N = 2000
d = {}
for i in range(N):
    d[i] = i
keys = [str(i) for i in range(N)]
s = {}
for k in keys:
    s[k] = len(k)
total = 0
for rep in range(20):
    for i in range(N):
        total += d[i]
    for k in keys:
        total += s[k]
for i in range(0, N, 2):
    del d[i]
for i in range(N):
    d[i] = d.get(i, 0) + 1
from collections import OrderedDict
o = OrderedDict()
for i in range(300):
    o[i] = i
while o:
    o.popitem()
c = {}
for i in range(N * 5):
    k = i % 97
    c[k] = c.get(k, 0) + 1
print(total, len(d), len(s), len(c))
