N = 100000  # size: method calls
class Counter:
    def __init__(self):
        self.value = 0
    def add(self, n):
        self.value += n
        return self
    def get(self):
        return self.value
c = Counter()
for i in range(N):
    c.add(i).add(1)
print(c.get())
