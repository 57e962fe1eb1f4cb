# random without a seed (drawn from the entropy source): results stay within their ranges; and every
# argument error with its message.
import random


def attempt(label, f):
    try:
        print(label, f())
    except Exception as e:
        print(label, type(e).__name__, e)


draws = [random.getrandbits(32) for _ in range(50)]
print(all(0 <= d < 2**32 for d in draws), len(set(draws)) > 40)
print(all(0 <= random.getrandbits(5) < 32 for _ in range(100)))
print(sorted(set(random.randrange(10, 0, -3) for _ in range(200))))
print(sorted(set(random.randrange(3) for _ in range(100))), sorted(set(random.randint(-1, 1) for _ in range(100))))
print(sorted(set(random.randrange(2, 12, 5) for _ in range(100))))
floats = [random.random() for _ in range(200)]
print(all(0.0 <= f < 1.0 for f in floats), min(floats) < 0.1, max(floats) > 0.9)
print(all(-2.0 <= random.uniform(-2, 3) <= 3.0 for _ in range(100)))
print(random.choice((7,)), random.choice("z"), random.choice(range(5, 6)))

cases = [
    ("getrandbits 33", lambda: random.getrandbits(33)),
    ("getrandbits -1", lambda: random.getrandbits(-1)),
    ("randrange 0", lambda: random.randrange(0)),
    ("randrange -3", lambda: random.randrange(-3)),
    ("randrange 5 5", lambda: random.randrange(5, 5)),
    ("randrange 6 5", lambda: random.randrange(6, 5)),
    ("randrange step 0", lambda: random.randrange(0, 10, 0)),
    ("randrange empty up", lambda: random.randrange(10, 0, 1)),
    ("randrange empty down", lambda: random.randrange(0, 10, -1)),
    ("randint 3 1", lambda: random.randint(3, 1)),
    ("choice empty", lambda: random.choice([])),
    ("choice int", lambda: random.choice(5)),
    ("seed str", lambda: random.seed("x")),
]
for label, f in cases:
    attempt(label, f)
