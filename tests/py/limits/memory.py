# allocating until memory runs out raises MemoryError and the program goes on
chunks = []
try:
    while True:
        chunks.append([0] * 1000)
except MemoryError:
    n = len(chunks)
    chunks = None
    print("MemoryError after", "many" if n > 10 else n, "chunks")
data = [i for i in range(100)]
print("still running", sum(data))
