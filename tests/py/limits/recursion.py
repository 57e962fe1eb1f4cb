# deep recursion ends in a RuntimeError, not a crash; the board keeps running afterwards
def down(n):
    return down(n + 1)

# Whichever runs out first, the Python stack or the C stack, depends on the build's frame sizes.
try:
    down(0)
except RuntimeError as e:
    print("RuntimeError:", e.args[0] in ("pystack exhausted", "maximum recursion depth exceeded"))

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
