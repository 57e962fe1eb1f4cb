# deep recursion ends in a RuntimeError, not a crash; the board keeps running afterwards
def down(n):
    return down(n + 1)

try:
    down(0)
except RuntimeError as e:
    print("RuntimeError:", e)

def gen_down(n):
    yield from gen_down(n + 1)

try:
    list(gen_down(0))
except RuntimeError as e:
    print("RuntimeError:", e)

nested = []
for i in range(3000):
    nested = [nested]
try:
    repr(nested)
except RuntimeError as e:
    print("RuntimeError:", e)
print("still running")
