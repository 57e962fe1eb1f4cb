# `%` formatting: flags, widths, precisions, conversions, keys and argument handling.
# Expected output from CPython, except where marked below.
cases = [
    ("%5.1f|%-4d|%x|%#o", (3.14159, 7, 255, 8)), ("%d", 42), ("%d", -42), ("%5d|%-5d|%05d", (42, 42, -42)),
    ("%+d % d %+d % d", (5, 5, -5, -5)), ("%i %u", (3, 4)), ("%d", 3.99), ("%d", -3.99), ("%d", True),
    ("%x %X %#x %#X", (255, 255, 255, 255)), ("%o %#o", (8, 8)), ("%08.3d", 5), ("%.3d", 5), ("%-6.3d|", 5),
    ("%#08x", 255), ("%+05d", 3), ("%-05d|", 7), ("%x", -255), ("%#x", -255), ("%d", 2**40), ("%x", 2**40),
    ("%*d|%-*d", (5, 1, 5, 2)), ("%*d", (-4, 1)), ("%.*f", (2, 1.23456)), ("%s", "x"), ("%5s|%-5s|", ("ab", "cd")),
    ("%.2s", "abcdef"), ("%8.3s|", "abcdef"), ("%r", "q"), ("%r", 1), ("%s %r", (b"b", b"b")), ("%s", [1, "a"]),
    ("%s", (1,)), ("%s", ((1, 2),)), ("%c%c%c", ("a", 98, "c")), ("%3c|%-3c|", ("x", "y")), ("%%", ()),
    ("100%%", ()), ("a%%b%s", 1), ("%s", None), ("%(a)s-%(b)d", {"a": "A", "b": 2}), ("%(a)5s|", {"a": 1}),
    ("%(a)s", {"a": {"x": 1}}), ("%s", {"k": 1}), ("no directives", {}), ("%e", 12345.678), ("%.2E", 0.000123),
    ("%f", 1.5), ("%.0f", 2.7), ("%g", 0.0001), ("%G", 1e-10), ("%10.4f|", 3.14159), ("%-10.2e|", 31.4),
    ("%+.1f", 2.26), ("%010.2f", -3.5), ("%f", 3), ("%s", 1.5), ("%r", 0.1), ("% .3f", 2.0),
]
for fmt, args in cases:
    print(repr(fmt), repr(fmt % args))
# Widths count bytes: "é" takes two of the three.
print("%s and %s" % ("a", "b"), "%s" % "solo", "%-3s|" % "é")
x = "%d"
x %= 5
print(x)
from collections import OrderedDict


class T(tuple):
    pass


class D(dict):
    pass


print("%s-%s" % T((1, 2)), "%(a)s" % D(a=3), "%(b)s" % OrderedDict(b=4), "%s" % [T((5,))])
# A bytes format prints any value with %s and %r (CPython refuses non-bytes): by hand.
print(b"%s=%d" % (b"k", 7), b"%r %s" % ("q", 1), b"%5s|" % b"ab", b"%c%c" % (65, b"B"), b"%x" % 255)
