# list operators, subscription and slices
# (Messages are the board's own wording; an index beyond the machine word is an OverflowError on the board.)
def show(label, f):
    try:
        print(label, f())
    except Exception as e:
        print(label, type(e).__name__, e)

x = [0, 1, 2, 3, 4, 5]
cases = [
    ("x[2]", lambda: x[2]),
    ("x[-1]", lambda: x[-1]),
    ("x[6]", lambda: x[6]),
    ("x[0]", lambda: x[0]),
    ("x[5]", lambda: x[5]),
    ("x[-6]", lambda: x[-6]),
    ("x[-7]", lambda: x[-7]),
    ("x[1 << 29]", lambda: x[1 << 29]),
    ("x[-(1 << 30)]", lambda: x[-(1 << 30)]),
    ("x[1 << 40]", lambda: x[1 << 40]),
    ("[][0]", lambda: [][0]),
    ("[][-1]", lambda: [][-1]),
    ("x['a']", lambda: x["a"]),
    ("x[True]", lambda: x[True]),
    ("x[1:4]", lambda: x[1:4]),
    ("x[:]", lambda: x[:]),
    ("x[4:1]", lambda: x[4:1]),
    ("x[-2:]", lambda: x[-2:]),
    ("x[:-4]", lambda: x[:-4]),
    ("x[-100:100]", lambda: x[-100:100]),
    ("x[::2]", lambda: x[::2]),
    ("x[1::3]", lambda: x[1::3]),
    ("x[::-1]", lambda: x[::-1]),
    ("x[4:1:-1]", lambda: x[4:1:-1]),
    ("x[1:4:-1]", lambda: x[1:4:-1]),
    ("x[::-2]", lambda: x[::-2]),
    ("x[-1:-100:-2]", lambda: x[-1:-100:-2]),
    ("x[::0]", lambda: x[::0]),
    ("x[1::4]", lambda: x[1::4]),
    ("x[::5]", lambda: x[::5]),
    ("x[::1 << 30]", lambda: x[::1 << 30]),
    ("x[::(1 << 31) - 1]", lambda: x[::(1 << 31) - 1]),
    ("x[5::-(1 << 30)]", lambda: x[5::-(1 << 30)]),
    ("x[-1::-6]", lambda: x[-1::-6]),
    ("x[100:-100:-3]", lambda: x[100:-100:-3]),
    ("long[3:700:7]", lambda: list(range(1000))[3:700:7] == list(range(3, 700, 7))),
    ("long[::-9]", lambda: list(range(1000))[::-9] == list(range(999, -1, -9))),
    ("x + [6]", lambda: x + [6]),
    ("x + (6,)", lambda: x + (6,)),
    ("[1, 2] * 3", lambda: [1, 2] * 3),
    ("3 * [1]", lambda: 3 * [1]),
    ("[1] * 0", lambda: [1] * 0),
    ("[1] * -5", lambda: [1] * -5),
    ("[] * 5", lambda: [] * 5),
    ("[1] * 'a'", lambda: [1] * "a"),
    ("[1] == (1,)", lambda: [1] == (1,)),
    ("[1] != (1,)", lambda: [1] != (1,)),
    ("[1] < (1,)", lambda: [1] < (1,)),
    ("[1, 2] < [1, 2, 0]", lambda: [1, 2] < [1, 2, 0]),
    ("[1, 2] == [1, 2]", lambda: [1, 2] == [1, 2]),
    ("[1, 2] == [1, 2, 3]", lambda: [1, 2] == [1, 2, 3]),
    ("[1, 3] > [1, 2, 9]", lambda: [1, 3] > [1, 2, 9]),
    ("[1, 2] <= [1, 2]", lambda: [1, 2] <= [1, 2]),
    ("[1, 2] >= [1, 3]", lambda: [1, 2] >= [1, 3]),
    ("[] < []", lambda: [] < []),
    ("[[1]] < [[2]]", lambda: [[1]] < [[2]]),
    ("[1] < ['a']", lambda: [1] < ["a"]),
    ("[1] == 1", lambda: [1] == 1),
    ("bool([])", lambda: bool([])),
    ("bool([0])", lambda: bool([0])),
    ("len", lambda: len([1, 2, 3])),
    ("in", lambda: 2 in [1, 2]),
    ("not in", lambda: 3 not in [1, 2]),
    ("hash", lambda: hash([])),
    ("repr", lambda: repr([1, "a", [None], (1,)])),
    ("str nested", lambda: str(["x", ["y"]])),
]
for label, f in cases:
    show(label, f)

# slice assignment and deletion (step 1 only)
def assign(start, fn):
    y = list(start)
    try:
        fn(y)
    except Exception as e:
        return (type(e).__name__, str(e), y)
    return y

def set_slice(a, b, v):
    def f(y):
        y[a:b] = v
    return f

def del_slice(a, b, c=None):
    def f(y):
        del y[a:b:c]
    return f

def set_step(v):
    def f(y):
        y[::2] = v
    return f

base = [1, 2, 3]
for label, fn in [
    ("x[1:2] = [7, 8, 9]", set_slice(1, 2, [7, 8, 9])),
    ("x[0:3] = []", set_slice(0, 3, [])),
    ("x[1:1] = (5,)", set_slice(1, 1, (5,))),
    ("x[3:] = [4, 5]", set_slice(3, None, [4, 5])),
    ("x[:0] = [0]", set_slice(None, 0, [0])),
    ("x[2:1] = [9]", set_slice(2, 1, [9])),
    ("x[-1:] = [9, 9]", set_slice(-1, None, [9, 9])),
    ("x[:] = range", set_slice(None, None, range(2))),
    ("x[::2] = [0, 0]", set_step([0, 0])),
    ("del x[0:2]", del_slice(0, 2)),
    ("del x[:]", del_slice(None, None)),
    ("del x[5:9]", del_slice(5, 9)),
    ("del x[::2]", del_slice(None, None, 2)),
]:
    print(label, assign(base, fn))

y = [1, 2, 3]
y[:] = y
print("self assign", y)
y[1:2] = y
print("self insert", y)
y = [1, 2, 3]
y[1] = 20
del y[0]
print("store, delete", y)
for k in (-3, -2, 1, 2, 3, -4):
    try:
        y[k] = k
        print("y[%d] =" % k, y)
    except IndexError as e:
        print("y[%d] =" % k, type(e).__name__, e)
try:
    del y[5]
except IndexError as e:
    print("del y[5]", type(e).__name__)

# += extends in place with any iterable, + needs a list
z = [1]
w = z
z += (2, 3)
z += range(4, 6)
print(z, w is z)
z *= 2
print(z)
try:
    z + (1,)
except TypeError:
    print("list + tuple: TypeError")
