# Integers from text and to text.
print(int("0x1F", 16), int("0x1F", 0), int("0o17", 0), int("0b101", 0), int("-0B101", 0))
print(int("00", 0), int(" 1_000 "), int("1_000_000_000_000"), int("zz", 36), int("-Zz", 36))
print(int("123456789012345678901234567890"), int("-99999999999999999999999"))
print(int(b"42"), int(b" -7 "), int("ff" * 20, 16))
print(int(), int(True), int(2**40), int("+5"))
n = 2**200 - 1
print(str(n), repr(-n))
print(int(str(n)) == n, int(str(-n)) == -n)
print(1073741823, -1073741824, 1073741824, -1073741825)
# The message names the base in effect: 0 only after a leading zero in automatic mode.
for s in ["0x1F", "010", "", "12a", "1 2", "0x", "99999999999999999999x"]:
    for base in (10, 0):
        try:
            int(s, base)
            print(s, base, "ok")
        except ValueError as e:
            print(repr(s), base, "ValueError:", e)
