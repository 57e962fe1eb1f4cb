# math: every function over a table of arguments, printed to 5 significant digits (floats are single
# precision, so only the leading digits are compared with CPython), and the exact results as they are.
import math


def show(x):
    if isinstance(x, float):
        return "%.5g" % x
    if isinstance(x, tuple):
        return "(" + ", ".join(show(v) for v in x) + ")"
    return repr(x)


cases = [
    ("sqrt", math.sqrt, [(0,), (2,), (16.0,), (1e-4,), (float("inf"),)]),
    ("pow", math.pow, [(2, 10), (2.0, -1), (9, 0.5), (-8, 3), (0, 0)]),
    ("exp", math.exp, [(0,), (1,), (-2.5,), (10,)]),
    ("log", math.log, [(1,), (math.e,), (10,), (8, 2), (100, 10), (0.5, 4)]),
    ("cos", math.cos, [(0,), (math.pi,), (1,), (-2,)]),
    ("sin", math.sin, [(0,), (math.pi / 2,), (1,), (-2,)]),
    ("tan", math.tan, [(0,), (1,), (-0.5,)]),
    ("acos", math.acos, [(1,), (0,), (-0.5,)]),
    ("asin", math.asin, [(0,), (1,), (-0.5,)]),
    ("atan", math.atan, [(0,), (1,), (-10,)]),
    ("atan2", math.atan2, [(1, 1), (-1, -1), (0, -1), (1, 0)]),
    ("ceil", math.ceil, [(1.2,), (-1.2,), (5,), (-0.5,)]),
    ("floor", math.floor, [(1.8,), (-0.5,), (-2,), (7.0,)]),
    ("trunc", math.trunc, [(1.8,), (-1.8,), (0.2,)]),
    ("copysign", math.copysign, [(3, -0.0), (-2.5, 1), (0.0, -1)]),
    ("fabs", math.fabs, [(-3,), (2.5,), (-0.0,)]),
    ("fmod", math.fmod, [(7, 3), (-7, 3), (7.5, -2), (1, 0.25)]),
    ("frexp", math.frexp, [(8.0,), (0.0,), (-3.0,), (0.1,)]),
    ("ldexp", math.ldexp, [(0.5, 4), (3, -2), (1, 10)]),
    ("modf", math.modf, [(-2.5,), (3.25,), (4.0,)]),
    ("isfinite", math.isfinite, [(1.0,), (float("inf"),), (float("nan"),)]),
    ("isinf", math.isinf, [(1.0,), (-float("inf"),), (float("nan"),)]),
    ("isnan", math.isnan, [(1.0,), (float("inf"),), (float("nan"),)]),
    ("degrees", math.degrees, [(math.pi,), (1,), (-0.5,)]),
    ("radians", math.radians, [(180,), (1,), (-90,)]),
]
for name, f, arg_list in cases:
    print(name, " ".join(show(f(*args)) for args in arg_list))

print(show(math.e), show(math.pi), type(math.floor(1.5)).__name__, type(math.trunc(-1.5)).__name__,
      math.floor(-0.5), math.frexp(8.0), math.modf(-2.5), math.ceil(2**40 + 0.0) == 2**40)
