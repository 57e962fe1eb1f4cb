#!/usr/bin/env python3
"""Writes mpz_cases.txt: big-integer operations with the results CPython computes.

Run once with the host's python3; the output is checked in and read by mpz_differential_test.cpp.
Each line is "op base a b result" with the numbers written in `base` (a leading "-" for negatives).
"""
import random
import sys

SEED = 20261220
CASES_PER_OP = 20
MAX_DIGITS = 3000  # decimal digits of the largest operands
LONG_DIGITS = 1000  # half of the operands have at least this many digits

DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz"


def to_base(n, base):
    if n == 0:
        return "0"
    neg = n < 0
    n = -n if neg else n
    if base == 10:
        s = str(n)
    elif base == 16:
        s = format(n, "x")
    else:
        out = []
        while n:
            n, d = divmod(n, base)
            out.append(DIGITS[d])
        s = "".join(reversed(out))
    return "-" + s if neg else s


def rand_int(rng, max_digits=MAX_DIGITS):
    # Half long operands (thousands of digits), half log-uniform sizes so that small and medium ones occur
    # too; random signs.
    if max_digits > LONG_DIGITS and rng.random() < 0.5:
        digits = rng.randrange(LONG_DIGITS, max_digits + 1)
    else:
        digits = int(round(10 ** (rng.random() * (len(str(max_digits)) - 1))))
    digits = max(1, min(digits, max_digits))
    n = rng.randrange(10 ** (digits - 1), 10 ** digits)
    # Some operands with long runs of ones or zeros in binary (carries and borrows across digits).
    kind = rng.random()
    if kind < 0.1:
        n = (1 << n.bit_length()) - 1
    elif kind < 0.2:
        n = 1 << n.bit_length()
    elif kind < 0.25:
        n = 0
    return -n if rng.random() < 0.5 else n


def main():
    sys.set_int_max_str_digits(0)
    rng = random.Random(SEED)
    lines = []
    bases = [16, 16, 10, 10, 2, 8, 36]

    def emit(op, a, b, r):
        # Long numbers in the compact bases only, to keep the data file small.
        base = rng.choice(bases if max(abs(a), abs(b)).bit_length() < 1000 else bases[:4] + [36])
        lines.append(f"{op} {base} {to_base(a, base)} {to_base(b, base)} {to_base(r, base)}")

    for _ in range(CASES_PER_OP):
        a, b = rand_int(rng), rand_int(rng)
        emit("add", a, b, a + b)
        a, b = rand_int(rng), rand_int(rng)
        emit("sub", a, b, a - b)
        a, b = rand_int(rng), rand_int(rng)
        emit("mul", a, b, a * b)
        for op in ("floordiv", "mod"):
            a, b = rand_int(rng), rand_int(rng)
            if b == 0:
                b = 7
            if rng.random() < 0.5 and abs(a) < abs(b):
                a, b = b, a
            if b == 0:
                b = -3
            emit(op, a, b, a // b if op == "floordiv" else a % b)
        for op, f in (("and", lambda x, y: x & y), ("or", lambda x, y: x | y), ("xor", lambda x, y: x ^ y)):
            a, b = rand_int(rng), rand_int(rng)
            emit(op, a, b, f(a, b))
        a, s = rand_int(rng), rng.randrange(0, 3000)
        emit("shl", a, s, a << s)
        a, s = rand_int(rng), rng.randrange(0, 6000)
        emit("shr", a, s, a >> s)
        a, e = rand_int(rng, 40), rng.randrange(0, 120)
        emit("pow", a, e, a ** e)
        a = rand_int(rng)
        emit("not", a, 0, ~a)
    # Division with a quotient digit estimate that must be corrected: divisors whose top digits are all
    # ones, dividends just below multiples of them.
    for _ in range(CASES_PER_OP):
        k = rng.randrange(2, 200)
        b = (1 << (16 * k)) - rng.randrange(1, 1 << 16)
        q = rng.randrange(1, 1 << (16 * rng.randrange(1, 100)))
        a = q * b - rng.randrange(0, 3)
        sa, sb = rng.choice((1, -1)), rng.choice((1, -1))
        emit("floordiv", sa * a, sb * b, (sa * a) // (sb * b))
        emit("mod", sa * a, sb * b, (sa * a) % (sb * b))
    # Products by one- and two-digit multipliers and sums and differences of operands of every parity of
    # length (odd and even numbers of 16-bit digits), with carries and borrows running through all digits.
    for n in (1, 2, 3, 4, 7, 8, 33, 64):
        full = (1 << (16 * n)) - 1
        for m in (1, 3, 0xFFFF, 0x10000, 0x12345, 0xFFFFFFFF):
            a = rng.choice((full, rng.randrange(1 << (16 * n - 16), 1 << (16 * n))))
            a, m = a * rng.choice((1, -1)), m * rng.choice((1, -1))
            emit("mul", a, m, a * m)
        for k in (n - 1, n, n + 1):
            b = rng.randrange(1 << (16 * k)) if k > 0 else 1
            emit("add", full, b, full + b)
            emit("sub", full + 1, b, full + 1 - b)
            emit("sub", b, full, b - full)
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
