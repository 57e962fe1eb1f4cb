# generators: send, throw, close, yield from, return values, StopIteration conversion
def count(n):
    for i in range(n):
        yield i
    return "done"

print(list(count(4)))
g = count(2)
print(next(g), next(g))
try:
    next(g)
except StopIteration as e:
    print("StopIteration", e.value)

def echo():
    received = yield "ready"
    while True:
        received = yield "got %s" % received if False else received

g = echo()
print(next(g), g.send(1), g.send("two"))
try:
    echo().send(5)
except TypeError as e:
    print("TypeError:", e)

def inner():
    try:
        yield 1
        yield 2
    except KeyError as e:
        print("inner caught", repr(e))
        yield "recovered"
    return "inner-result"

def outer():
    result = yield from inner()
    print("delegation returned", result)
    yield "outer-end"

g = outer()
print(next(g))
print(g.throw(KeyError("k")))
print(next(g))
print(list(g))

def closing():
    try:
        yield 1
    finally:
        print("cleanup")

g = closing()
next(g)
g.close()

def stubborn():
    try:
        yield 1
    finally:
        yield 2

g = stubborn()
next(g)
try:
    g.close()
except RuntimeError as e:
    print("RuntimeError:", e)

def bad():
    raise StopIteration
    yield

try:
    list(bad())
except RuntimeError as e:
    print("RuntimeError:", e)

def gen_args(a, b):
    yield a + b

try:
    gen_args(1)
except TypeError as e:
    print("TypeError at call")

g = count(3)
g.pend_throw(ValueError("pending"))
try:
    next(g)
except ValueError as e:
    print("pend_throw", e)

print(sum(x * x for x in range(5)))
def fib():
    a, b = 0, 1
    while True:
        yield a
        a, b = b, a + b
out = []
for v in fib():
    if v > 50:
        break
    out.append(v)
print(out)
