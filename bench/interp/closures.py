N = 100000  # size: closure calls
def make_counter(step):
    count = 0
    def inc():
        nonlocal count
        count += step
        return count
    return inc
counters = [make_counter(k) for k in range(10)]
total = 0
for i in range(N):
    total += counters[i % 10]()
print(total)
