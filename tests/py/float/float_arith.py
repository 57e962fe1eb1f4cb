# Float arithmetic with Python signs for floor division and modulo; values chosen to be exact in single
# precision.
print(-7.0 // 2, -7.0 % 2, 7.0 // -2, 7.0 % -2, 0.0 % -2, -0.0 % 2)
print(divmod(7.5, 2), divmod(-7.5, 2), divmod(7, -0.5))
print(1.5 + 2, 3 - 0.25, 0.5 * 8, 1 / 4, 2**-2, 10 / 4)
print(2.0**10, 4**0.5, (-2.0)**3, 0.0**0)
print(1.5 < 2, 2 <= 1.5, 1.0 == 1, 1 == 1.0, 2**40 == 2.0**40, 0.5 > False)
print(float("nan") == float("nan"), float("nan") != float("nan"), float("inf") > 2**100)
x = 1.5
x += 1
x *= 4
x -= 0.5
x /= 2
x //= 2
print(x)
print(-1.5, +1.5, abs(-2.25), abs(-0.0), -0.0)
# A float hashes as its value truncated toward zero.
print(hash(3.0) == hash(3), hash(2.5) == 2, bool(0.0), bool(-0.0), bool(float("nan")))
# Single precision with two mantissa bits dropped: 2.0**40 prints with 7 significant digits.
print(int(2.5), int(-2.5), float(7), float(True), float(2**40))
print(0.0 / -1, 0.0 // -1, 0.0 % -1)
for a, b in [(1.0, 0), (1.0, 0.0), (2**40, 0.0)]:
    for name, f in [("/", lambda x, y: x / y), ("//", lambda x, y: x // y), ("%", lambda x, y: x % y)]:
        try:
            print(f(a, b))
        except ZeroDivisionError as e:
            print(a, name, b, "ZeroDivisionError:", e)
try:
    0.0 ** -1
except ZeroDivisionError as e:
    print("0.0 ** -1", "ZeroDivisionError:", e)
try:
    divmod(1.5, 0)
except ZeroDivisionError as e:
    print("divmod", "ZeroDivisionError:", e)
