# The first heap area is 8 KiB; a program that needs more grows the heap and keeps its data intact.
import gc

rows = []
for i in range(2000):
    rows.append([i, str(i)])
gc.collect()
print(len(rows), rows[0], rows[1999])
print(sum(r[0] for r in rows))
rows = None
gc.collect()
more = [[i] for i in range(3000)]
print(more[2999][0])
