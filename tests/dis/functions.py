# Functions, closures, classes, calls, comprehensions, generators and imports.
import os
import a.b.c
import a.b.c as abc
from .. pkg.mod import name as alias, other
from . import sibling
from m import *

def plain():
    pass

def defaults(a, b=1, *args, c, d=2, **kw):
    return a, b, args, c, d, kw

def outer(x):
    y = x + 1
    def inner(z):
        nonlocal y
        y += z
        return x + y
    return inner

def uses_global():
    global counter
    counter += 1

def gen(n):
    yield n
    x = yield
    yield from range(n)

@decorator
@other.decorator(1)
def decorated():
    return [i * 2 for i in range(10) if i % 2]

class Base:
    pass

class Derived(Base, metaclass=Meta):
    attr = 1
    def method(self, value):
        return super().method(value) + __class__.attr
    def call(self, *a, **k):
        return self.method(*a, key=1, **k)

f = lambda x, y=2: x + y
squares = {n: n * n for n in range(5)}
evens = {n for n in range(5) if not n % 2}
total = sum(n for n in range(5))
nested = [(a, b) for a in range(3) for b in range(a)]
print(f'{total!r:>8} and {nested=}', sep='')
