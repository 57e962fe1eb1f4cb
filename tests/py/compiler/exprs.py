# Expressions, assignment forms, scopes and calls.
a, *b, c = range(6)
print(a, b, c)
[x, (y, z)] = 1, (2, 3)
print(x, y, z)
p = q = r = 7
print(p, q, r)
d = {'k': [1, 2]}
d['k'][0] += 10
print(d)
class O:
    pass
o = O()
o.v = 1
o.v *= 5
print(o.v)
print(1 < 2 < 3, 3 > 2 > 2, 1 in [1], 2 not in [1], o is not None)
print(0 or 'x', 1 and 'y', not [], 5 if 0 else 6)
print(-2 ** 2, 7 // 2, -7 % 3, 1 << 4 | 1, 6 & 3 ^ 1, ~0)
print(2 ** 100, 10 / 4, 1e3, 0x1F, 0o17, 0b101, 1_000_000)
s = 'abc'
print(s[1:], list(s)[::-1], s[:2], s[-1])
def kw(a, b=2, *args, c, d=4, **rest):
    return (a, b, args, c, d, len(rest))
print(kw(1, c=3))
print(kw(1, 2, 3, 4, c=5, e=6, f=7))
print(kw(*[1, 2], **{'c': 9}))
fs = [lambda: i for i in range(3)]
print([f() for f in fs])
fs = [lambda i=i: i for i in range(3)]
print([f() for f in fs])
def counter():
    count = 0
    def inc():
        nonlocal count
        count += 1
        return count
    return inc
inc = counter()
inc()
print(inc())
g = 1
def set_global():
    global g
    g = 2
set_global()
print(g)
def gen(n):
    for i in range(n):
        got = yield i
        if got:
            print('got', got)
    yield from 'xy'
it = gen(2)
print(next(it), it.send('hi'), list(it))
print({k: v * 2 for k, v in zip('ab', (1, 2))}, len({x % 3 for x in range(10)}))
print([(i, j) for i in range(3) for j in range(i) if i + j > 1])
print(sum(x * x for x in range(4)))
if (m := 5) > 3:
    print('walrus', m)
print([t := 0, [t := t + v for v in range(4)], t])
name = 'w'
print(f'{name!r}|{3 + 4}|{name}{{braces}}')
print('con' 'cat', b'by' b'tes')
def deco(fn):
    def wrapper(*args):
        return 'deco(' + fn(*args) + ')'
    return wrapper
@deco
def hello(who):
    return 'hi ' + who
print(hello('you'))
class Base:
    def who(self):
        return 'base'
class Child(Base):
    def who(self):
        return 'child+' + super().who()
    def cls(self):
        return __class__.__name__
print(Child().who(), Child().cls())
del d['k']
print(d)
