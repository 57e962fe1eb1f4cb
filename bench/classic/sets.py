N = 650  # board size: 10
# Set work: primes by crossing out multiples from a set, unions, intersections and differences of sets of
# multiples, membership tests, frozensets as keys, and set comprehensions; checked against counts by loops.


def primes_below(n):
    left = set(range(2, n))
    for p in range(2, int(n ** 0.5) + 1):
        if p in left:
            left -= set(range(p * p, n, p))
    return left


def one_round(r):
    n = 3000
    primes = primes_below(n)
    if len(primes) != 430:
        raise AssertionError("sets: %d primes below 3000" % len(primes))
    m3 = set(range(0, n, 3))
    m5 = {x for x in range(0, n, 5)}
    both = m3 & m5
    either = m3 | m5
    only3 = m3 - m5
    odd = m3 ^ m5
    if len(both) != len(range(0, n, 15)) or len(either) != len(m3) + len(m5) - len(both):
        raise AssertionError("sets: algebra")
    if len(only3) + len(both) != len(m3) or len(odd) != len(either) - len(both):
        raise AssertionError("sets: difference")
    hits = 0
    for x in range(r, r + n):
        if x in primes:
            hits += 1
        if x in both:
            hits += 2
    groups = {}
    for x in range(60):
        key = frozenset(d for d in (2, 3, 5, 7) if x % d == 0)
        groups[key] = groups.get(key, 0) + 1
    if groups[frozenset()] != sum(1 for x in range(60) if all(x % d for d in (2, 3, 5, 7))):
        raise AssertionError("sets: frozenset keys")
    return hits + len(groups) + (primes.isdisjoint(m3) is False)


total = 0
for r in range(N):
    total += one_round(r)
print("sets", N, total)
