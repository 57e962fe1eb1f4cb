# Printed floats are single precision with the two lowest mantissa bits dropped: the shortest text of 6 to
# 9 significant digits that reads back to the stored word (expected output written by hand).
print(1 / 3, 2 / 3, 0.1 + 0.2, 1 / 7, 2**0.5, 10 / 3)
print(3.14159265358979, 2.718281828, 1e10, 123456789.0, 16777216.0, 1099511627776.0)
print(1e-38, 3.4e38, 3.5e38, -1e-10, 5e-324, 1.0000001)
print(100000.0, 999999.0, 1234567.0, 0.5e-4, 0.00012345)
print([1.5, 2.25], (0.1, -0.2), {1: 0.75})
print(str(1e16), repr(-1e-5), float("1e15"))
