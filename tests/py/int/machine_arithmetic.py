# The arithmetic the machine computes in line, at the edges of the small-integer range (2**30) and with
# every sign of operand; floats mixed with integers on either side. The float values are exact in single
# precision, so the printed results are those of double precision too.
edges = [0, 1, -1, 2, -2, 3, -3, 7, -7, 2**15, -2**15, 2**30 - 1, -2**30, 2**30 - 2, -2**30 + 1, 46341, -46341]

ops = [
    ("+", lambda a, b: a + b),
    ("-", lambda a, b: a - b),
    ("*", lambda a, b: a * b),
    ("//", lambda a, b: a // b),
    ("%", lambda a, b: a % b),
    (">>", lambda a, b: a >> b),
    ("&", lambda a, b: a & b),
    ("|", lambda a, b: a | b),
    ("^", lambda a, b: a ^ b),
    ("<", lambda a, b: a < b),
    ("<=", lambda a, b: a <= b),
    (">", lambda a, b: a > b),
    (">=", lambda a, b: a >= b),
    ("==", lambda a, b: a == b),
    ("!=", lambda a, b: a != b),
]

for name, f in ops:
    out = []
    for a in edges:
        for b in edges:
            try:
                out.append(f(a, b))
            except (ZeroDivisionError, ValueError) as e:
                out.append(type(e).__name__)
    print(name, out)

# In-place forms take the same paths.
x = 2**30 - 3
for i in range(5):
    x += 1
print(x, type(x).__name__)
y = -2**30 + 2
for i in range(4):
    y -= 1
print(y)
z = 3
for i in range(40):
    z *= 3
print(z)
w = -1000
w //= 7
print(w)
w %= 7
print(w)

floats = [0.0, -0.0, 1.5, -2.25, 0.5, 1024.0, -3.0]
ints = [0, 1, -2, 3, 2**30 - 1]
fops = [("+", lambda a, b: a + b), ("-", lambda a, b: a - b), ("*", lambda a, b: a * b),
        ("<", lambda a, b: a < b), ("<=", lambda a, b: a <= b),
        (">", lambda a, b: a > b), (">=", lambda a, b: a >= b), ("==", lambda a, b: a == b),
        ("!=", lambda a, b: a != b)]
for name, f in fops:
    out = []
    for a in floats:
        for b in floats + ints[:4]:
            for l, r in ((a, b), (b, a)):
                try:
                    out.append(f(l, r))
                except ZeroDivisionError:
                    out.append("ZeroDivisionError")
    print(name, out)
# Quotients by powers of two are exact in single precision.
out = []
for a in floats + ints[:4]:
    for b in (0.5, -2.0, 4, -8, 0, 0.0, -0.0):
        try:
            out.append(a / b)
        except ZeroDivisionError:
            out.append("ZeroDivisionError")
print("/", out)
nan = float("nan")
print(nan == nan, nan != nan, nan < 1, 1 < nan, nan == 1, 1.0 == 1, 2 == 2.0, 1 != 1.0)
