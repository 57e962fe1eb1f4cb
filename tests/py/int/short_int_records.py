# Integers beyond the small range but below 2^64, made by machine arithmetic, kept across collections while
# garbage of the same sizes comes and goes; then the in-place operators on such values.
import gc

kept = [(1 << 31) * k + k for k in range(1, 400)] + [-(1 << 40) * k - 1 for k in range(1, 400)]
for round in range(6):
    junk = [(1 << 33) + i * 7 for i in range(3000)]
    junk = [[x, x * 3] for x in junk[::5]]
    gc.collect()
print(sum(kept), kept[0], kept[398], kept[-1], str(kept[123]), hex(kept[-5]))
print([kept[i] * 3 - kept[i] for i in range(0, len(kept), 97)])
print(kept[7].to_bytes(8, "little"), hash(kept[3]) == hash((1 << 31) * 4 + 4), kept[9] == (1 << 31) * 10 + 10)

# The in-place forms give what the plain ones give.
vals = [3, -5, (1 << 30), (1 << 31) + 1, -(1 << 45), (1 << 63) - 1, (1 << 64) - 1]
out = []
for a in vals:
    for b in vals:
        x = a
        x += b
        y = a
        y -= b
        z = a
        z *= b
        w = a
        w //= b
        m = a
        m %= b
        n = a
        n &= b
        o = a
        o |= b
        p = a
        p ^= b
        out.append((x, y, z, w, m, n, o, p))
    s = a
    s >>= 3
    t = a
    t <<= 17
    out.append((s, t))
print(len(out), out[0], out[9], out[30], out[-1])
total = 0
for i, row in enumerate(out):
    for v in row:
        total = (total * 31 + v) % 1000000007
print(total)
