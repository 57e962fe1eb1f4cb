# math: the domain checks of sqrt and log with their message, and the results this system gives where
# CPython raises (no other domain checks: the C library's NaN and infinity come back as they are).
import math


def attempt(label, f):
    try:
        r = f()
        print(label, "%.5g" % r if isinstance(r, float) else r)
    except Exception as e:
        print(label, type(e).__name__, e)


cases = [
    ("sqrt -1", lambda: math.sqrt(-1)),
    ("sqrt -0.0", lambda: math.sqrt(-0.0)),
    ("log 0", lambda: math.log(0)),
    ("log -1", lambda: math.log(-1)),
    ("log base 1", lambda: math.log(8, 1)),
    ("log base 0", lambda: math.log(8, 0)),
    ("log base -2", lambda: math.log(8, -2)),
    ("log 8 2", lambda: math.log(8, 2)),
    ("asin 2", lambda: math.asin(2)),
    ("acos -2", lambda: math.acos(-2)),
    ("pow -8 1/3", lambda: math.pow(-8, 1 / 3)),
    ("exp 1000", lambda: math.exp(1000)),
    ("fmod 1 0", lambda: math.fmod(1, 0)),
    ("ldexp 1 10.9", lambda: math.ldexp(1, 10.9)),
    ("ceil inf", lambda: math.ceil(float("inf"))),
    ("floor nan", lambda: math.floor(float("nan"))),
    ("trunc -inf", lambda: math.trunc(-float("inf"))),
    ("sqrt str", lambda: math.sqrt("4")),
    ("log args", lambda: math.log(1, 2, 3)),
]
for label, f in cases:
    attempt(label, f)
