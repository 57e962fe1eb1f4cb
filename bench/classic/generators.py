N = 1100000  # board size: 5000
# Generator pipelines: a counting source, filters and maps as generator functions and expressions, chains
# through `yield from`, and generators driven by send(); every total is checked against its closed form.


def count_to(n):
    i = 0
    while i < n:
        yield i
        i += 1


def evens(source):
    for x in source:
        if x % 2 == 0:
            yield x


def squares(source):
    for x in source:
        yield x * x


def chained(n):
    yield from count_to(n)
    yield from (x for x in range(n))


def running_total():
    total = 0
    while True:
        x = yield total
        total += x


def tree(depth):
    if depth == 0:
        yield 1
        return
    yield from tree(depth - 1)
    yield from tree(depth - 1)


n = N
s1 = sum(squares(evens(count_to(n))))
m = (n - 1) // 2
if s1 != 4 * m * (m + 1) * (2 * m + 1) // 6:
    raise AssertionError("generators: squares of evens %d" % s1)
s2 = sum(chained(n))
if s2 != n * (n - 1):
    raise AssertionError("generators: chained %d" % s2)
acc = running_total()
next(acc)
last = 0
for x in count_to(n // 2):
    last = acc.send(x)
if last != (n // 2) * (n // 2 - 1) // 2:
    raise AssertionError("generators: send %d" % last)
s3 = sum(sum(1 for _ in tree(10)) for _ in range(n // 20000 + 1))
if s3 != 1024 * (n // 20000 + 1):
    raise AssertionError("generators: tree %d" % s3)
print("generators", N, s1 % 1000003, s2, last, s3)
