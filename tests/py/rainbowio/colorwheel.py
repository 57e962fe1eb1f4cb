# rainbowio.colorwheel: the values at the ends of each third and between, the wrap at 256, and the rule that
# every position's components add up to 255. Negative and non-finite positions count as 0 on this board.
from rainbowio import colorwheel

for n in (0, 85, 170, 256, 42.5, 1, 84, 86, 169, 171, 255, 255.5, 127, 300, 512 + 85, True):
    print(n, "%06X" % colorwheel(n))
print(colorwheel(256) == colorwheel(0), colorwheel(1000) == colorwheel(1000 - 3 * 256))

bad = []
for n in range(256):
    c = colorwheel(n)
    if (c >> 16) + ((c >> 8) & 255) + (c & 255) != 255 or colorwheel(n + 256) != c or colorwheel(n + 0.25) >> 24:
        bad.append(n)
print("sums and wrap", bad)

for n in (-1, -85, -300.5, float("inf"), float("-inf"), float("nan"), 1e30):
    print(n, "%06X" % colorwheel(n))
try:
    colorwheel("1")
except TypeError:
    print("TypeError")
