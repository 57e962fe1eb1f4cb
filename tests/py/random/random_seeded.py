# random after seed(): the same sequence on every run (the expected output comes from
# gen_random_seeded, an independent model of the generator), each function drawing from it.
import random

random.seed(1)
print([random.getrandbits(32) for _ in range(5)], [random.getrandbits(8) for _ in range(3)], random.getrandbits(0))
print([random.randrange(10) for _ in range(8)])
print([random.randrange(10, 0, -3) for _ in range(8)])
print([random.randrange(-5, 5, 2) for _ in range(8)])
print([random.randint(1, 6) for _ in range(8)], random.randint(4, 4))
print(["%.6f" % random.random() for _ in range(3)])
print([random.choice("abcdef") for _ in range(6)], random.choice([None]))
print(["%.4f" % random.uniform(10, 20) for _ in range(3)])
random.seed(1)
again = random.getrandbits(32)
random.seed(2**40 + 1)  # the low 32 bits count
print(again, random.getrandbits(32) == again)
