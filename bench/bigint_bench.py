#!/usr/bin/env python3
"""CPython's figures for bigint_bench: multiplication and division of random integers.

Arguments: pairs "BITS_A:BITS_B" for multiplication after "mul", and for division (dividend:divisor) after
"div". Prints one line per case: "<op> <bits_a> <bits_b> <microseconds per operation>".
"""
import random
import sys
import timeit


def per_op_us(stmt, env):
    timer = timeit.Timer(stmt, globals=env)
    n, _ = timer.autorange()
    best = min(timer.repeat(repeat=3, number=n))
    return best / n * 1e6


def main():
    rng = random.Random(1)
    op = None
    for arg in sys.argv[1:]:
        if arg in ("mul", "div"):
            op = arg
            continue
        bits_a, bits_b = (int(x) for x in arg.split(":"))
        a = rng.getrandbits(bits_a) | (1 << (bits_a - 1))
        b = rng.getrandbits(bits_b) | (1 << (bits_b - 1))
        stmt = "a * b" if op == "mul" else "divmod(a, b)"
        print(f"{op} {bits_a} {bits_b} {per_op_us(stmt, {'a': a, 'b': b}):.3f}", flush=True)


if __name__ == "__main__":
    main()
