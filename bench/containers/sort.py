# sorting pseudo-random data: ints ascending and descending, with a key function, and strings
N = 3000
seed = 12345
vals = []
for i in range(N):
    seed = (seed * 1103515245 + 12345) & 0x3FFFFFFF
    vals.append(seed % 100000)
checks = 0
for rep in range(5):
    a = list(vals)
    a.sort()
    checks += a[0] + a[-1]
    b = list(vals)
    b.sort(reverse=True)
    checks += b[0]
k = list(vals)
k.sort(key=lambda v: v % 1000)
checks += k[0] % 1000
strs = [str(v) for v in vals]
strs.sort()
print(checks, strs[0], strs[-1])
