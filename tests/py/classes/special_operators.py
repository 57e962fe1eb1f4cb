# Special methods standing in for the operator slots: arithmetic (normal, reflected, in place), unary
# operators and numeric conversions, comparisons and equality, hashing.
class V:
    def __init__(self, x): self.x = x
    def __repr__(self): return "V(%r)" % (self.x,)
    def __add__(self, o): return V(self.x + (o.x if isinstance(o, V) else o))
    def __radd__(self, o): return V(o + self.x)
    def __sub__(self, o): return V(self.x - o)
    def __rsub__(self, o): return V(o - self.x)
    def __mul__(self, o): return V(self.x * o)
    def __rmul__(self, o): return V(o * self.x)
    def __truediv__(self, o): return V(self.x / o)
    def __rtruediv__(self, o): return V(o / self.x)
    def __floordiv__(self, o): return V(self.x // o)
    def __rfloordiv__(self, o): return V(o // self.x)
    def __mod__(self, o): return V(self.x % o)
    def __rmod__(self, o): return V(o % self.x)
    def __pow__(self, o): return V(self.x ** o)
    def __rpow__(self, o): return V(o ** self.x)
    def __and__(self, o): return V(self.x & o)
    def __rand__(self, o): return V(o & self.x)
    def __or__(self, o): return V(self.x | o)
    def __ror__(self, o): return V(o | self.x)
    def __xor__(self, o): return V(self.x ^ o)
    def __rxor__(self, o): return V(o ^ self.x)
    def __lshift__(self, o): return V(self.x << o)
    def __rlshift__(self, o): return V(o << self.x)
    def __rshift__(self, o): return V(self.x >> o)
    def __rrshift__(self, o): return V(o >> self.x)
    def __matmul__(self, o): return "matmul"
    def __rmatmul__(self, o): return "rmatmul"
    def __divmod__(self, o): return ("divmod", self.x, o)
    def __neg__(self): return V(-self.x)
    def __pos__(self): return V(+self.x)
    def __invert__(self): return V(~self.x)
    def __abs__(self): return V(abs(self.x))
    def __int__(self): return self.x
    def __float__(self): return float(self.x)
    def __iadd__(self, o):
        self.x += o * 100
        return self
    def __isub__(self, o):
        self.x -= o * 100
        return self

v = V(7)
print(v + 1, v + V(2), v - 2, v * 3, v / 2, v // 2, v % 4, v ** 2)
print(v & 3, v | 8, v ^ 1, v << 2, v >> 1, v @ 1, divmod(v, 3))
print(1 + v, 10 - v, 3 * v, 14 / v, 50 // v, 50 % v, 2 ** v)
print(3 & v, 8 | v, 1 ^ v, 1 << v, 512 >> v, 1 @ v)
print(-v, +v, ~v, abs(V(-3)), int(v), float(v))

# In place: __iadd__/__isub__ act on the object; the others fall back to the normal method.
w = v
w += 1
print(w, v, w is v)
w -= 1
print(w, w is v)
w *= 2
print(w, v, w is v)
w <<= 1
print(w)

# Unsupported operands and NotImplemented.
class N:
    pass
class NI:
    def __add__(self, o): return NotImplemented
    def __radd__(self, o): return "radd of NI"
class R:
    def __radd__(self, o): return "R.radd " + type(o).__name__
for f in (lambda: N() + 1, lambda: 1 + N(), lambda: -N(), lambda: N() < N(), lambda: NI() + 1):
    try:
        print(f())
    except TypeError as e:
        print("TypeError", e)
print(N() + R(), 5 + R(), NI() + R())
# Same types: the reflected method is still tried.
print(NI() + NI())

# Comparisons.
class C:
    def __init__(self, v): self.v = v
    def __lt__(self, o): return self.v < o.v
    def __le__(self, o): return self.v <= o.v
    def __gt__(self, o): return self.v > o.v
    def __ge__(self, o): return self.v >= o.v
    def __eq__(self, o): return self.v == o.v
    def __repr__(self): return "C%d" % self.v
print(C(1) < C(2), C(1) <= C(1), C(1) > C(2), C(2) >= C(3), C(1) == C(1), C(1) != C(1), C(1) != C(2))
print(sorted([C(3), C(1), C(2)]), max([C(3), C(1), C(5)]), min(C(4), C(2)), C(2) in [C(1), C(2)])
class NE:
    def __ne__(self, o): return "ne called"
print(NE() != 1, NE() == NE())
a = N()
print(a == a, a != a, a == N(), a != N(), a in [N(), a])

# Hashing: __hash__; __eq__ without __hash__ is unhashable; neither hashes by identity.
class H:
    def __init__(self, v): self.v = v
    def __hash__(self): return self.v
    def __eq__(self, o): return isinstance(o, H) and self.v == o.v
print(hash(H(5)), hash(H(-3)), len({H(1), H(1), H(2)}), {H(1): 'a'}[H(1)])
class EqOnly:
    def __eq__(self, o): return True
try:
    hash(EqOnly())
except TypeError:
    print("TypeError unhashable")
try:
    {EqOnly(): 1}
except TypeError:
    print("TypeError unhashable key")
p = N()
print(hash(p) == hash(p), hash(p) == hash(N()), type(hash(p)).__name__, {p: 1}[p])
class BigHash:
    def __hash__(self): return 2**40 + 7
print(type(hash(BigHash())).__name__)

# Equality: NotImplemented falls back to identity; __eq__ is asked from either side.
class Q:
    def __eq__(self, o): return NotImplemented
q = Q()
print(Q() == Q(), q == q, q != q, q == 1, 1 == q, q in [q], q in [Q()])
class E:
    def __eq__(self, o): print("eq", type(o).__name__); return True
print(E() == 1, 1 == E(), "s" == E(), E() != 1, [E()] == [2], E() in [1])
# Orderings are not reflected: a native left operand does not ask the right one.
class Lt:
    def __lt__(self, o): return "lt"
    def __gt__(self, o): return "gt"
print(Lt() < 1, Lt() > 1)
try:
    print(1 < Lt())
except TypeError as e:
    print("TypeError", e)
