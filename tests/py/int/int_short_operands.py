# Integer arithmetic with operands around the edges of the small range, of one to four 16-bit digits and just
# beyond: every operator on every pair, the results as CPython gives them.
edges = [0, 1, -1, 7, -7, (1 << 30) - 1, -(1 << 30), 1 << 30, -(1 << 30) - 1, 65535, 65536, -65536,
         (1 << 31) - 1, -(1 << 31), (1 << 32) - 1, -((1 << 32) - 1), 1 << 32, -(1 << 32), (1 << 33) + 5,
         1 << 62, -(1 << 63), 0x9E3779B97F4A7C15, (1 << 63) - 1, (1 << 64) - 1, -(1 << 64) + 1, 1 << 64,
         (1 << 48) + 3]
ops = [
    ("+", lambda a, b: a + b),
    ("-", lambda a, b: a - b),
    ("*", lambda a, b: a * b),
    ("&", lambda a, b: a & b),
    ("|", lambda a, b: a | b),
    ("^", lambda a, b: a ^ b),
    ("//", lambda a, b: a // b),
    ("%", lambda a, b: a % b),
    ("divmod", divmod),
]
# Per operator a weighted sum of all its results (a wrong one changes it) and the pairs that divide by zero.
for name, f in ops:
    total = 0
    zero = 0
    for i, a in enumerate(edges):
        for j, b in enumerate(edges):
            try:
                r = f(a, b)
            except ZeroDivisionError:
                zero += 1
                continue
            if isinstance(r, tuple):
                r = r[0] * 3 + r[1]
            total += (i * len(edges) + j + 1) * r
    print(name, total, zero, f(edges[12], edges[5]), f(edges[15], edges[2]))
for a in edges:
    print("<<", a, [a << k for k in (0, 1, 2, 15, 16, 29, 30, 31, 32, 33, 61, 62, 63, 64, 100)])
    print(">>", a, [a >> k for k in (0, 1, 2, 15, 16, 17, 31, 32, 33, 62, 63, 64, 100, 1 << 30)])
# The pseudo-random step programs use: a product past 2^32 masked back into 32 bits.
seed = 7
for _ in range(1000):
    seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
print("lcg", seed, seed >> 4, (seed >> 4) % 10000, -seed // 97, -seed % 97)
