N = 5000  # size: items kept alive at once
table = {}
items = []
for i in range(N):
    items.append((i, str(i)))
    table[i] = i * 2
total = 0
for k, s in items:
    total += table[k] + len(s)
print(total, len(table))
