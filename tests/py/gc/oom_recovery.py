# A program that runs out of memory, drops what it filled the heap with and carries on: a list comprehension
# right after the handler succeeds. Each way of filling the heap runs as module-level code (exec with its own
# globals) and as the body of a function; a reference left where the exception unwound (a value-stack slot,
# a copy in the machine's frame) would keep the filled list alive. The expected output is CPython's under a
# memory limit (ulimit -v).


def grow(keep):
    while True:
        keep.append(bytearray(1024))


def forever():
    while True:
        yield 0


CASES = [
    ("while", """
keep = []
try:
    while True:
        keep.append(bytearray(1024))
except MemoryError:
    keep = None
    print('recovered')
"""),
    ("for over a range", """
keep = []
r = range(1 << 30)
try:
    for _ in r:
        keep.append(bytearray(1024))
except MemoryError:
    keep = None
    print('recovered')
"""),
    ("for over a generator", """
keep = []
try:
    for _ in forever():
        keep.append(bytearray(1024))
except MemoryError:
    keep = None
    print('recovered')
"""),
    ("except as", """
keep = []
try:
    while True:
        keep.append(bytearray(1024))
except MemoryError as e:
    keep = None
    print('recovered', type(e).__name__)
"""),
    ("through a finally", """
keep = []
try:
    try:
        for _ in r:
            keep.append(bytearray(1024))
    finally:
        print('finally')
except MemoryError:
    keep = None
    print('recovered')
"""),
    ("in a called function", """
keep = []
try:
    grow(keep)
except MemoryError:
    keep = None
    print('recovered')
"""),
]

for name, body in CASES:
    module = body + "x = [i for i in range(1000)]\nprint(len(x))\n"
    function = "def f():\n" + "".join("    " + line + "\n" for line in module.splitlines())
    for kind, src in (("module", module), ("function", function)):
        print(name, kind)
        g = {"grow": grow, "forever": forever, "r": range(1 << 30)}
        exec(src, g)
        if kind == "function":
            g["f"]()
