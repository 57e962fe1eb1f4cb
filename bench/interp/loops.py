N = 300000  # size: loop iterations
total = 0
i = 0
while i < N:
    if i % 3 == 0:
        total += i
    elif i % 3 == 1:
        total -= 1
    i += 1
for j in range(N):
    total ^= j
print(total)
