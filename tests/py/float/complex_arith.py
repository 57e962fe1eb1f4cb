# Complex arithmetic and its errors.
a = complex(1, 2)
b = complex(3, -1)
print(a + b, a - b, a * b, a / complex(0, 2), complex(2, 4) / complex(1, 1), a * 2, 2 + a, a - 1.5)
print(-a, +a, abs(complex(3, 4)), a == complex(1, 2), a == 1, complex(2, 0) == 2, a.real, a.imag)
print(1j * 1j, 0j ** 0, 0j ** 2, bool(0j), bool(1j))
# Powers go through the polar form in single precision: close to, not exactly, the integer results.
p = (1 + 1j) ** 2
r = (-8.0) ** 0.5
print(abs(p - 2j) < 1e-6, type(r), abs(r.real) < 1e-6, abs(r.imag - 2.828427) < 1e-5)
for f in [lambda: a / 0j, lambda: a / 0, lambda: 0j ** -1, lambda: 0j ** 1j, lambda: a // 2]:
    try:
        print(f())
    except (ZeroDivisionError, TypeError) as e:
        print(type(e).__name__ + ":", e)
