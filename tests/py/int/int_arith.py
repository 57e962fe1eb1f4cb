# Arithmetic across the small-integer boundary and on numbers of many digits.
a = 2**30
print(a, a - 1, -a, -a - 1)
print(2**31 // 2, 2**31 // 4, (2**31) % 7)
print(-7 // 2, -7 % 2, 7 // -2, 7 % -2)
print(-(2**40) // 3, -(2**40) % 3, (2**40) // -3, (2**40) % -3)
print(divmod(-(10**20), 7), divmod(10**20, -7))
print(-5 >> 1, -(2**40) >> 100, (2**40) >> 100, -(2**40) >> 40)
print(1 << 100, -1 << 65, (3**40) << 3)
print(-(2**40) & 0xFFFF, -(2**40) | 1, ~(2**40), ~-(2**40))
print((2**64 - 1) & -(2**32), (2**70) ^ -(2**70), -(2**65) | -(2**33))
x = 1
for i in range(1, 60):
    x *= i
print(x)
print(x // (2**100 + 1), x % (2**100 + 1))
print(3**200)
print(7**77 - 7**76, (10**50 + 1) * (10**50 - 1))
f = 10**60
print(f // 10**30 == 10**30, f > 10**59, f < -f, -f < f, f == 10**60)
print(2**100 / 2**99)
b = 12345678901234567890
b += 1
b -= 10
b *= 3
b //= 7
b %= 10**15
print(b)
print(abs(-(2**80)), +(2**80), -(-(2**30)))
# Floats are single precision and a float word refills its two dropped mantissa bits from the two above
# them: 1e20 is stored as 11368687 * 2**43.
print(int(3.9), int(-3.9), int(-0.5), int(1e20) == 11368687 * 2**43)
print(pow(2, 100), 2**0, 0**0, (-2)**63)
print(hash(2**70) == hash(2**70), hash(5) == hash(5.0))
print(True + 2**40, 2**40 * True, 2**40 - False)
print([0] * (2**40 - 2**40 + 3))
print(bool(2**40), bool(2**40 - 2**40))
