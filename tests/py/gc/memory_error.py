# An allocation the heap cannot satisfy raises MemoryError; what was there before is untouched.
keep = [1, 2, 3]
try:
    big = [0] * 10000000
except MemoryError:
    print("MemoryError")
print(keep)
