# nested handlers, finally on return/break/continue, re-raise, chaining
def f():
    try:
        return "try"
    finally:
        print("finally runs")

print(f())

def g():
    try:
        return 1
    finally:
        return 2

print(g())

for i in range(3):
    try:
        if i == 0:
            continue
        if i == 2:
            break
        print("body", i)
    finally:
        print("finally", i)

try:
    try:
        raise ValueError("inner")
    except ValueError:
        print("caught inner")
        raise
except ValueError as e:
    print("re-raised", e)

try:
    try:
        1 / 0
    except ZeroDivisionError as e:
        raise KeyError("k") from e
except KeyError as e:
    print(repr(e), type(e.__cause__).__name__, e.__suppress_context__)

try:
    try:
        raise OSError(2)
    except OSError:
        {}["missing"]
except KeyError as e:
    print("context", type(e.__context__).__name__)

try:
    raise
except RuntimeError as e:
    print("RuntimeError:", e)

class MyError(Exception):
    pass

try:
    raise MyError("mine", 2)
except Exception as e:
    print(type(e).__name__, e.args, isinstance(e, MyError))

def nested():
    try:
        try:
            raise TypeError("t")
        finally:
            print("inner finally")
    except TypeError:
        print("outer except")
    else:
        print("no")
    finally:
        print("outer finally")

nested()
try:
    pass
except Exception:
    pass
else:
    print("else clause")
print(repr(ValueError("x")), str(ValueError()), repr(KeyError()))
e = ValueError(1, 2)
print(e, e.args)
try:
    e.__cause__ = 5
except TypeError as err:
    print(err)
x = 0
while True:
    try:
        x += 1
        if x > 3:
            break
    finally:
        pass
print("x", x)
