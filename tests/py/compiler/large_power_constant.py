# Constant powers are folded at compile time only while their result is small; a larger one is left for run
# time, so a module holding a power far too large to compute still compiles at once, and the value is the
# same either way.
def never_called():
    return 3 % 3 ** 53333333333333333333333333 << 1


print(2 ** 100, (-3) ** 5, 2 ** -1, 7 ** 0, (-1) ** 12345678901234567890, 0 ** 99999999999999999999)
print(2.0 ** 10, 4 ** 0.5)
big = 10 ** 2000
print(len(str(big)), big % 1000003)
print("compiled")
