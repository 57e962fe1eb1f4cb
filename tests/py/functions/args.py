# every argument form of calls, and their errors
def f(a, b=2, *args, c, d=4, **kw):
    return (a, b, args, c, d, sorted(kw.items()) if False else kw)

print(f(1, c=3))
print(f(1, 5, 6, 7, c=3, e=9))
print(f(*[1, 2, 3], **{"c": 10, "z": 0}))
print(f(1, *range(3), c=1, **{"d": 7}))

def g(a, b):
    return a - b

print(g(b=1, a=10), g(*(5, 3)), g(**{"a": 1, "b": 2}))

def h(x, y=[]):
    y.append(x)
    return y

print(h(1), h(2))

def k(a, b=2, *, c):
    return a, b, c

for call in [lambda: k(1), lambda: k(1, 2, 3), lambda: k(1, a=1, c=3), lambda: g(), lambda: g(1, 2, z=3),
             lambda: g(**{1: 2}), lambda: (lambda: 0)(1), lambda: g(1)]:
    try:
        call()
    except TypeError as e:
        print("TypeError:", e)

def varargs(*a, **k):
    return a, k

print(varargs(), varargs(1, x=2))
print((lambda *a: a)(1, 2, 3))
print(max(3, 1, 3, key=lambda v: 0))

# A starred argument early in a call with many positional arguments after it: only the starred one is
# unpacked, however far the call goes.
def count(*a):
    return len(a), a[0], a[-1]
print(count(*[1, 2], *'ab', 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
            26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, (41, 42)))
print(count(0, *range(3), 'x', 'y', 'z', 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
            24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, [37]))
