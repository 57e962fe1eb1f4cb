# time: the monotonic clock in seconds and nanoseconds, and sleep.
import time


def attempt(label, f):
    try:
        print(label, f())
    except Exception as e:
        print(label, type(e).__name__, e)


a = time.monotonic()
n = time.monotonic_ns()
print(type(a).__name__, type(n).__name__, a >= 0, n >= 0)
time.sleep(0.05)
b = time.monotonic()
m = time.monotonic_ns()
print(b - a >= 0.04, m - n >= 40000000, m > n)
time.sleep(0)
time.sleep(0.0001)
time.sleep(0.01)
# A delay counts 1/32768 s subticks, rounded down, so 10 ms may end a few microseconds short.
print(time.monotonic_ns() >= m + 9900000)
cases = [
    ("sleep -0.1", lambda: time.sleep(-0.1)),
    ("sleep -1", lambda: time.sleep(-1)),
    ("sleep str", lambda: time.sleep("1")),
    ("sleep -0.0004", lambda: time.sleep(-0.0004)),
]
for label, f in cases:
    attempt(label, f)
