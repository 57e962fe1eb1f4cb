N = 9  # board size: 7
# Fannkuch: for every permutation of 1..N (in the order of the classic counting scheme), the number of
# prefix reversals until 1 comes first; the largest count and the alternating checksum.

KNOWN = {5: (7, 11), 6: (10, 49), 7: (16, 228), 8: (22, 1616), 9: (30, 8629), 10: (38, 73196)}


def fannkuch(n):
    perm1 = list(range(n))
    count = [0] * n
    max_flips = 0
    checksum = 0
    sign = 1
    r = n
    while True:
        while r != 1:
            count[r - 1] = r
            r -= 1
        perm = perm1[:]
        flips = 0
        k = perm[0]
        while k:
            perm[: k + 1] = perm[k::-1]
            flips += 1
            k = perm[0]
        if flips > max_flips:
            max_flips = flips
        checksum += flips if sign > 0 else -flips
        sign = -sign
        while True:
            if r == n:
                return max_flips, checksum
            first = perm1[0]
            for i in range(r):
                perm1[i] = perm1[i + 1]
            perm1[r] = first
            count[r] -= 1
            if count[r] > 0:
                break
            r += 1


result = fannkuch(N)
if result != KNOWN[N]:
    raise AssertionError("fannkuch %d: %r" % (N, result))
print("fannkuch", N, result[0], result[1])
