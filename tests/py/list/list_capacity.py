# growth and shrinking keep the contents; large lists and repetition
x = []
for i in range(5):
    x.append(i)
x.pop()
x.pop()
print(x)
big = list(range(1000))
while len(big) > 3:
    big.pop()
print(big)
big = list(range(100))
for i in range(90):
    big.pop(0)
print(big, len(big))
y = []
for i in range(200):
    y.insert(i // 2, i)
print(len(y), y[:6], y[-3:], sum(y) == sum(range(200)))
z = [1, 2] * 300
print(len(z), z[-2:])
try:
    [1, 2, 3] * 0x7fffffff
except (OverflowError, MemoryError) as e:
    print(type(e).__name__)
