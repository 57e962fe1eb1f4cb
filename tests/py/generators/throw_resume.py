# Exceptions thrown into generators and caught inside them, so the frame runs on after its handler: at a
# plain yield, at a yield from (passed down to the delegate), after an earlier throw was handled in the same
# resumption, and many handled exceptions in one frame.


def inner():
    while True:
        try:
            got = yield "inner ready"
            print("inner got", got)
        except KeyError as e:
            print("inner caught", type(e).__name__, e)
            yield "inner handled"


def outer():
    for round in range(2):
        try:
            r = yield from inner_once(round)
            print("delegate returned", r)
        except ValueError as e:
            print("outer caught", type(e).__name__, e)
        # A second delegation in the same frame after a handled exception.
        r = yield from inner_once(round + 10)
        print("second delegate returned", r)
    return "outer done"


def inner_once(tag):
    try:
        x = yield ("once", tag)
        return ("sent", tag, x)
    except KeyError:
        return ("key error", tag)


g = outer()
print(next(g))
print(g.throw(ValueError("not for the delegate")))
print(g.send("a"))
print(g.throw(KeyError("for the delegate")))
try:
    g.send("b")
except StopIteration as e:
    print("StopIteration", e.value)

g = inner()
print(next(g))
print(g.throw(KeyError(1)))
print(g.send("x"))
print(g.throw(KeyError(2)))
g.close()


def many():
    caught = 0
    for i in range(300):
        try:
            if i % 3:
                raise IndexError(i)
            {}[i]
        except (IndexError, KeyError):
            caught += 1
        yield caught


print(sum(many()))


def thrown_into_loop():
    n = 0
    while True:
        try:
            yield n
        except ArithmeticError:
            n += 1


g = thrown_into_loop()
next(g)
for _ in range(50):
    last = g.throw(ZeroDivisionError)
print("thrown 50 times:", last)
try:
    g.throw(RuntimeError("not caught"))
except RuntimeError as e:
    print("escaped:", e)
try:
    next(g)
except StopIteration:
    print("finished")
