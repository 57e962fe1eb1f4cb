N = 100000  # size: values produced by generators
def numbers(n):
    for i in range(n):
        yield i
def evens(n):
    yield from (x for x in numbers(n) if x % 2 == 0)
total = 0
for v in evens(N):
    total += v
print(total, sum(x * x for x in numbers(N // 10)))
