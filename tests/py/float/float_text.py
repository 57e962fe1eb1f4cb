# Floats and complex numbers from text, and their printed forms.
print(float(" -1_000.5 "), float("Infinity"), float("-inf"), float("nAn"), float("+.5"), float("5."))
print(float("1e5"), float("2.5E-3"), float("1e39"), float("-1e-50"), float(b"0.25"))
print(float(), float(2), float("0.000000000000000000000000000001"))
for s in ["1e", "", "1j", "abc", "1.5x", "1.2.3", "--1"]:
    try:
        float(s)
        print(repr(s), "ok")
    except ValueError as e:
        print(repr(s), "ValueError:", e)
print(complex("1j"), complex("j"), complex("1+2j"), complex(" -1.5-2.5J "), complex("3"))
print(complex(), complex(1, 2), complex(1, 2j), complex(2.5), complex(1j, 1j))
for s in ["1+2", "1j+2", "x"]:
    try:
        complex(s)
        print(repr(s), "ok")
    except ValueError as e:
        print(repr(s), "ValueError:", e)
print(1.0, 0.1, 1e15, 1e16, 0.0001, 1e-05, -0.0, 1.5e-10, 123456.0, 1e38)
print(repr(1.25), str(2.5), [0.5, -0.75], (1e20,))
