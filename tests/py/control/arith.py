# small-integer arithmetic and the crossing into big integers
print(7 // -2, 7 % -2, -7 // 2, -7 % 2, divmod(-7, 2))
print(2 ** 30, -(2 ** 30), -(-2 ** 30), 2 ** 100)
print(1 << 31, 3 * 2 ** 29, 1 >> 100, -1 >> 100, 1 << 40)
x = 2 ** 30 - 1
print(x + 1, x * x, -x - 2)
print(2 ** -1, 10 / 4)
for expr in ["1/0", "1//0", "1%0", "1 << -1"]:
    try:
        eval_result = None
        if expr == "1/0":
            1 / 0
        elif expr == "1//0":
            1 // 0
        elif expr == "1%0":
            1 % 0
        else:
            1 << -1
    except (ZeroDivisionError, ValueError) as e:
        print(type(e).__name__, e)
print(abs(-5), abs(-2 ** 30), ~5, -(-3), +4)
print(sum([1, 2, 3], 10), max(3, 1, 2), min([4, 2, 8]), max([], default=5))
print(hash(5), id(5), id(None))
