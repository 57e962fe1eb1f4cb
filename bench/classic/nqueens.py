N = 11  # board size: 7
# Counts the ways to place N queens on an N x N board with none attacking another, by backtracking over
# columns with the attacked diagonals kept in sets; every board size from 4 to N is solved.

KNOWN = {4: 2, 5: 10, 6: 4, 7: 40, 8: 92, 9: 352, 10: 724, 11: 2680, 12: 14200}


def solve(n):
    cols, up, down = set(), set(), set()
    count = 0

    def place(row):
        nonlocal count
        if row == n:
            count += 1
            return
        for c in range(n):
            if c in cols or row + c in up or row - c in down:
                continue
            cols.add(c)
            up.add(row + c)
            down.add(row - c)
            place(row + 1)
            cols.remove(c)
            up.remove(row + c)
            down.remove(row - c)

    place(0)
    return count


def solutions(n):
    # The same count from permutations built as lists: each row's queen in a column not used yet.
    found = 0
    stack = [[]]
    while stack:
        partial = stack.pop()
        r = len(partial)
        if r == n:
            found += 1
            continue
        for c in range(n):
            if c in partial:
                continue
            if all(abs(c - partial[i]) != r - i for i in range(r)):
                stack.append(partial + [c])
    return found


total = 0
for n in range(4, N + 1):
    a = solve(n)
    if a != KNOWN[n]:
        raise AssertionError("nqueens %d: %d" % (n, a))
    total += a
b = solutions(N)
if b != KNOWN[N]:
    raise AssertionError("nqueens lists %d: %d" % (N, b))
print("nqueens", N, total, b)
