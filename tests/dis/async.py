# Coroutines: await, async for and async with.
async def fetch(source):
    value = await source.read()
    async for chunk in source:
        value += chunk
    async with source.lock() as held:
        await held
    return value
