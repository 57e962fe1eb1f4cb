# while, for, break, continue, else clauses, nested loops and comprehensions
i = 0
total = 0
while i < 10:
    i += 1
    if i % 2:
        continue
    total += i
print("while", i, total)

for x in range(3):
    for y in range(3):
        if y == 2:
            break
        print("pair", x, y)
else:
    print("for-else ran")

for x in [1, 2, 3]:
    if x == 2:
        break
else:
    print("not reached")

n = 0
while n < 3:
    n += 1
else:
    print("while-else", n)

print([x * x for x in range(6) if x % 2 == 0])
print({k: k + 1 for k in range(3)})
print(sorted({x % 3 for x in range(10)}) if False else len({x % 3 for x in range(10)}))
print(list(enumerate("abc", 1)))
print(list(zip([1, 2, 3], "xy")))
a, *b, c = range(5)
print(a, b, c)
(p, q), r = (1, 2), 3
print(p, q, r)
s = 0
for k, v in {"a": 1, "b": 2}.items():
    s += v
print(s)
print(1 if 0 else 2, 0 or 3, 4 and 5, not 0)
x = 5
print(1 < x < 10, 1 < x > 10, x in [1, 5], x not in (1, 2))
