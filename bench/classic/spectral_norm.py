N = 250  # board size: 40
# The spectral norm of the infinite matrix A[i][j] = 1 / ((i + j)(i + j + 1) / 2 + i + 1) cut to N x N, by ten
# rounds of the power method on A transposed times A.


def a(i, j):
    return 1.0 / ((i + j) * (i + j + 1) // 2 + i + 1)


def times(v, n):
    return [sum(a(i, j) * v[j] for j in range(n)) for i in range(n)]


def times_transposed(v, n):
    return [sum(a(j, i) * v[j] for j in range(n)) for i in range(n)]


def spectral_norm(n):
    u = [1.0] * n
    for _ in range(10):
        v = times_transposed(times(u, n), n)
        u = times_transposed(times(v, n), n)
    vbv = sum(x * y for x, y in zip(u, v))
    vv = sum(x * x for x in v)
    return (vbv / vv) ** 0.5


norm = spectral_norm(N)
# The norm tends to 1.2742241 from below; at 40 and more it is within 2e-4 of that.
if not 1.2738 < norm < 1.2746:
    raise AssertionError("spectral norm %d: %r" % (N, norm))
print("spectral_norm", N, "%.3f" % norm)
