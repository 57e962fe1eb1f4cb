N = 250  # board size: 6
# List work: sorting numbers, strings and tuples with and without keys, slicing and slice assignment,
# comprehensions, append and pop at both ends, insert, index and count, reversal and concatenation, a
# merge sort of our own; results are checked against sorted() and sums.

seed = 7


def rand(n):
    global seed
    seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
    return (seed >> 4) % n


def merge_sort(xs):
    if len(xs) <= 1:
        return xs
    mid = len(xs) // 2
    a, b = merge_sort(xs[:mid]), merge_sort(xs[mid:])
    out = []
    i = j = 0
    while i < len(a) and j < len(b):
        if a[i] <= b[j]:
            out.append(a[i])
            i += 1
        else:
            out.append(b[j])
            j += 1
    out.extend(a[i:])
    out.extend(b[j:])
    return out


def one_round():
    xs = [rand(10000) for _ in range(800)]
    ys = sorted(xs)
    if merge_sort(xs) != ys:
        raise AssertionError("lists: merge sort")
    pairs = [(x % 10, -x) for x in xs]
    pairs.sort()
    names = ["n%d" % x for x in xs[:200]]
    names.sort(key=len, reverse=True)
    squares = [x * x for x in ys if x & 1]
    window = xs[100:300:2]
    xs[10:20] = window[:5]
    queue = []
    for x in ys[:300]:
        queue.append(x)
        if x % 3 == 0:
            queue.pop(0)
    stack = list(reversed(ys[:100])) + ys[700:]
    stack.insert(5, -1)
    where = stack.index(-1)
    while len(stack) > 50:
        stack.pop()
    return (len(xs) + pairs[0][0] + len(names[0]) + len(squares) % 97 + len(window) + len(queue) + where
            + stack.count(ys[0]) + sum(stack) % 1000)


total = 0
for _ in range(N):
    total += one_round()
print("lists", N, total)
