# absent keys looked up in a dict grown by inserts alone (a hashed table grows only when it is full, so a
# miss probes a long run of filled slots)
N = 2000
d = {}
for i in range(N):
    d[i] = i
found = 0
for rep in range(20):
    for i in range(0, N, 7):
        if (i + N) in d:
            found += 1
        if d.get(-i - 1) is not None:
            found += 1
print(found, len(d))
