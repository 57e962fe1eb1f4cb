# Coroutines driven by hand: await, async for and async with.
class Awaitable:
    def __init__(self, value):
        self.value = value
    def __await__(self):
        yield 'suspended'
        return self.value

class Ticker:
    def __init__(self, n):
        self.n = n
    def __aiter__(self):
        return self
    def __anext__(self):
        self.n -= 1
        if self.n < 0:
            raise StopAsyncIteration
        return Awaitable(self.n)

class Guard:
    def __init__(self, swallow):
        self.swallow = swallow
    def __aenter__(self):
        print('aenter')
        return Awaitable(self)
    def __aexit__(self, t, v, tb):
        print('aexit', t.__name__ if t else None)
        return Awaitable(self.swallow)

async def main():
    total = await Awaitable(1)
    async for v in Ticker(3):
        total += v
    async with Guard(False) as g:
        total += 10
    async with Guard(True):
        raise ValueError('swallowed')
    try:
        async with Guard(False):
            raise KeyError('kept')
    except KeyError:
        total += 100
    return total

def run(coro):
    steps = 0
    while True:
        try:
            coro.send(None)
            steps += 1
        except StopIteration as e:
            return e.value, steps

print(run(main()))
