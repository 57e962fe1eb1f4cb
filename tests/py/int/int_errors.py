# Errors of integer operations and conversions.
# Messages are this system's own; expected output written by hand.
def attempt(f):
    try:
        print(f())
    except (ValueError, TypeError, OverflowError, ZeroDivisionError, NotImplementedError) as e:
        print(type(e).__name__ + ":", e)


big = 2**40
attempt(lambda: 1 << -1)
attempt(lambda: big >> -1)
attempt(lambda: big << big)
attempt(lambda: 10**5 // 0)
attempt(lambda: big % 0)
attempt(lambda: divmod(big, 0))
attempt(lambda: big / 0)
attempt(lambda: int(float("nan")))
attempt(lambda: int(float("inf")))
attempt(lambda: int(-float("inf")))
attempt(lambda: int(None))
attempt(lambda: int([1]))
attempt(lambda: int("12", 1))
attempt(lambda: int("12", 37))
attempt(lambda: (1).to_bytes(-1, "big"))
attempt(lambda: (1).to_bytes(1, "middle"))
attempt(lambda: int.from_bytes(b"\x01", "big", signed=True))
attempt(lambda: [1, 2][big])
# Literals of any size, in every base, with separators.
print(123456789012345678901234567890, 0xFFFFFFFFFFFFFFFF, 0o7777777777777777777777, 0b1 << 70, 1_000_000_000_000)
print(-0x8000_0000, 0x4000_0000, 0x3FFF_FFFF)
