# coroutines driven by hand: await chains, async with, async for, throw into an awaiting coroutine
class Sleep:
    def __init__(self, n):
        self.n = n
    def __await__(self):
        for i in range(self.n):
            yield ("tick", i)
        return self.n

class Resource:
    async def __aenter__(self):
        print("aenter")
        return self
    async def __aexit__(self, t, v, tb):
        print("aexit", t is None)
        return False

class Counter:
    def __init__(self, n):
        self.i, self.n = 0, n
    def __aiter__(self):
        return self
    async def __anext__(self):
        if self.i >= self.n:
            raise StopAsyncIteration
        self.i += 1
        return self.i

async def leaf():
    return await Sleep(2)

async def main():
    a = await leaf()
    async with Resource() as r:
        b = await Sleep(1)
    total = 0
    async for v in Counter(3):
        total += v
    return a, b, total

def run(coro):
    steps = []
    while True:
        try:
            steps.append(coro.send(None))
        except StopIteration as e:
            return steps, e.value

print(run(main()))

async def waiting():
    try:
        await Sleep(5)
    except ValueError as e:
        return "caught " + str(e)

c = waiting()
print(c.send(None))
try:
    c.throw(ValueError("boom"))
except StopIteration as e:
    print(e.value)
print(type(waiting()).__name__, hasattr(waiting(), "__await__"))
