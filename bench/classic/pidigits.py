N = 3400  # board size: 300
# The first N digits of pi by the unbounded spigot of integer arithmetic (big integers that grow with the
# number of digits), checked against the first digits known and by a second spigot, Machin's formula.

KNOWN = "31415926535897932384626433832795028841971693993751058209749445923078164062862089986280348253421170679"


def spigot(n):
    q, r, t, k, m, x = 1, 0, 1, 1, 3, 3
    digits = []
    while len(digits) < n:
        if 4 * q + r - t < m * t:
            digits.append(m)
            q, r, m = 10 * q, 10 * (r - m * t), (10 * (3 * q + r)) // t - 10 * m
        else:
            q, r, t, k, m, x = q * k, (2 * q + r) * x, t * x, k + 1, (q * (7 * k + 2) + r * x) // (t * x), x + 2
    return "".join(str(d) for d in digits)


def arctan_inverse(x, one):
    total = term = one // x
    x2 = x * x
    k = 3
    sign = -1
    while term:
        term //= x2
        total += sign * (term // k)
        sign = -sign
        k += 2
    return total


def machin(n):
    one = 10 ** (n + 10)
    pi = 4 * (4 * arctan_inverse(5, one) - arctan_inverse(239, one))
    return str(pi // 10 ** 10)[:n]


digits = spigot(N)
if not digits.startswith(KNOWN[: min(N, len(KNOWN))]) or digits != machin(N):
    raise AssertionError("pidigits %d: %s..." % (N, digits[:20]))
print("pidigits", N, digits[-10:])
