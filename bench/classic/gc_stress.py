N = 15  # board size: 9
# The collector under load: binary trees of every depth up to N built and walked and dropped, while a
# long-lived tree and a ring of lists stay reachable through it all.


class Node:
    __slots__ = ("left", "right")

    def __init__(self, left, right):
        self.left = left
        self.right = right


def make(depth):
    if depth == 0:
        return Node(None, None)
    return Node(make(depth - 1), make(depth - 1))


def check(node):
    if node.left is None:
        return 1
    return 1 + check(node.left) + check(node.right)


long_lived = make(N - 1)
ring = [[i] for i in range(64)]
total = 0
for depth in range(4, N + 1, 2):
    rounds = 1 << (N - depth + 3)
    for i in range(rounds):
        total += check(make(depth))
        ring[i % 64] = [i, ring[(i + 1) % 64]]
    expected = rounds * ((1 << (depth + 1)) - 1)
    total -= expected
if total != 0 or check(long_lived) != (1 << N) - 1:
    raise AssertionError("gc stress: %d" % total)
print("gc_stress", N, check(long_lived), len(ring))
