# Numbers of thousands of digits through the interpreter: printing, parsing back, and arithmetic.
f = 1
for i in range(2, 1001):
    f *= i
s = str(f)
print(len(s), s[:40], s[-260:-249])
print(int(s) == f, int(s[:1200]) * 10 ** (len(s) - 1200) + int(s[1200:]) == f)
p = 3**5000
print(len(str(p)), p % (10**30), p // 7**2000 % 10**20)
q, r = divmod(f, p)
print(q * p + r == f, 0 <= r < p, len(str(q)))
print((f >> 3000) & (2**64 - 1), (-f) >> 8000, (f ^ p) % 1000003)
print(sum(int(c) for c in str(2**4000)))
