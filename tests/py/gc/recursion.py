# Unbounded recursion stops with RuntimeError (whichever stack runs out first) and the interpreter
# stays usable.
def down(n):
    return down(n + 1)


try:
    down(0)
except RuntimeError as e:
    print(type(e).__name__, e.args[0] in ("maximum recursion depth exceeded", "pystack exhausted"))


def depth(n):
    return 0 if n == 0 else 1 + depth(n - 1)


print(depth(20))
