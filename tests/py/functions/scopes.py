# globals, del, nonlocal across levels, lambdas, decorators, recursion, default evaluation
counter = 0
def bump():
    global counter
    counter += 1
bump(); bump()
print(counter)
x = 1
del x
try:
    x
except NameError as e:
    print("NameError:", e)
def deco(f):
    def wrapper(*a, **k):
        return ("wrapped", f(*a, **k))
    return wrapper
@deco
def add(a, b):
    return a + b
print(add(2, 3), add.__name__ if hasattr(add, "__name__") else "?")
def fact(n):
    return 1 if n <= 1 else n * fact(n - 1)
print(fact(20), fact(30))
print((lambda a, b=2: a * b)(4), list(map(lambda v: v + 1, [1, 2])) if False else [v + 1 for v in [1, 2]])
def kwonly(*, a=1, b):
    return a, b
print(kwonly(b=3), kwonly(a=0, b=1))
def f(a):
    def g():
        def h():
            return a
        return h
    return g()()
print(f("deep"))
async def coro(v):
    return v * 2
c = coro(21)
try:
    c.send(None)
except StopIteration as e:
    print("coroutine result", e.value)
class Awaitable:
    def __await__(self):
        yield "suspended"
        return "awaited"
async def uses():
    r = await Awaitable()
    return r
c = uses()
print(c.send(None))
try:
    c.send(None)
except StopIteration as e:
    print(e.value)
