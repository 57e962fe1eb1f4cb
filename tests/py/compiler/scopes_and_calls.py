# Generators with finally, nested loops, chained comparisons, unbound locals, defaults, star calls, slices.
def gen_finally():
    try:
        yield 1
        yield 2
    finally:
        print('gen closed')
g = gen_finally()
print(next(g))
g.close()

def loops():
    out = []
    for i in range(3):
        for j in range(3):
            if j == 1:
                continue
            if i == 2:
                break
            out.append((i, j))
    return out
print(loops())

def side(x, log):
    log.append(x)
    return x
log = []
print(side(1, log) < side(2, log) < side(0, log) < side(5, log), log)

def unbound():
    try:
        print(v)
    except NameError as e:
        print('NameError')
    v = 1
unbound()

def make_adders():
    return [lambda x, n=n: x + n for n in range(3)]
print([f(10) for f in make_adders()])

def star(*a, **k):
    return len(a), len(k)
args = [1, 2, 3]
print(star(*args, 4, *args), star(**{'a': 1}, b=2))

a = list(range(10))
a[1:3] = [9]
print(a, a[::2], a[-3:], a[8:2:-2])
t = (1, (2, (3, 4)))
x, (y, (z, w)) = t
print(x + y + z + w)
s = {1, 2, 2, 3}
print(len(s), 2 in s)
dd = {}
dd.setdefault('a', []).append(1)
print(dd)
i = 0
while i < 10:
    i += 1
    if i % 2:
        continue
    if i > 6:
        break
print(i)
def deep(n):
    return n if n == 0 else deep(n - 1)
print(deep(10))
class K:
    items = [1, 2, 3]
    total = sum(items)
    def __init__(self, v=None):
        self.v = v if v is not None else self.total
print(K().v, K(4).v)
def kwonly(a, *, b, c=3):
    return a + b + c
print(kwonly(1, b=2), kwonly(1, c=1, b=1))
try:
    kwonly(1)
except TypeError:
    print('missing b')
print((lambda: (yield))() is not None)
def ret_in_loop_with():
    class C:
        def __enter__(self): return self
        def __exit__(self, *a): print('exit'); return False
    for i in range(3):
        with C():
            if i == 1:
                return i
print(ret_in_loop_with())
