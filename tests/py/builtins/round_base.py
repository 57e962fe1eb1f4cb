# round with and without digits (ties to even, negative digits on small and big integers), bin, hex, oct.
cases = [
    (2.5,), (3.5,), (-2.5,), (0.5,), (-0.4,), (7.0,), (1e6,),
    (15, -1), (25, -1), (-15, -1), (-25, -1), (14, -1), (16, -1), (7, 2), (7, 0), (150, -2), (250, -2),
    (12345678901234567895, -1), (12345678901234567885, -1), (-(10 ** 20) - 5, -1), (10 ** 20 + 51, -2),
    (1.25, 1), (2.675, 2), (1234.5, -2), (0.125, 2), (3.0, None), (5, None), (True,),
]
for args in cases:
    r = round(*args)
    print("round", args, "->", r, type(r).__name__)

for v in [0, 5, -3, 255, -255, 8, 2 ** 40, -(2 ** 65), True]:
    print(v, bin(v), hex(v), oct(v))

for bad in [float("nan"), float("inf")]:
    try:
        round(bad)
    except (ValueError, OverflowError) as e:
        print("round", bad, type(e).__name__)
try:
    hex(1.5)
except TypeError:
    print("hex float TypeError")
