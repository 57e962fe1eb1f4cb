# range and slice objects
def show(label, f):
    try:
        print(label, f())
    except Exception as e:
        print(label, type(e).__name__, e)

cases = [
    ("range(5)", lambda: range(5)),
    ("range(1, 5)", lambda: range(1, 5)),
    ("range(1, 9, 2)", lambda: range(1, 9, 2)),
    ("range(5, 1, -1)", lambda: range(5, 1, -1)),
    ("list 3 args", lambda: list(range(2, 11, 3))),
    ("list negative", lambda: list(range(10, 0, -3))),
    ("list empty", lambda: (list(range(0)), list(range(5, 1)), list(range(1, 5, -1)))),
    ("len(range(0, 10, 3))", lambda: len(range(0, 10, 3))),
    ("len(range(10, 0, -3))", lambda: len(range(10, 0, -3))),
    ("len empty", lambda: (len(range(5, 1)), len(range(1, 5, -2)), len(range(-5)))),
    ("len big", lambda: len(range(-1000000, 1000000, 7))),
    ("bool", lambda: (bool(range(0)), bool(range(1)), bool(range(3, 3)))),
    ("step 0", lambda: range(1, 2, 0)),
    ("no args", lambda: range()),
    ("4 args", lambda: range(1, 2, 3, 4)),
    ("float", lambda: range(1.5)),
    ("kw", lambda: range(stop=3)),
    ("attrs", lambda: (range(4).start, range(4).stop, range(4).step, range(1, 9, -2).step)),
    ("r[0]", lambda: range(3, 30, 3)[0]),
    ("r[-1]", lambda: range(3, 30, 3)[-1]),
    ("r[9]", lambda: range(3, 30, 3)[9]),
    ("r[2:8:2]", lambda: range(10)[2:8:2]),
    ("r[::-1]", lambda: range(5)[::-1]),
    ("r[1:]", lambda: range(0, 20, 5)[1:]),
    ("r[::2] of negative", lambda: range(10, 0, -1)[::2]),
    ("slice list", lambda: list(range(0, 30, 3)[2:7:2])),
    ("in", lambda: (3 in range(5), 5 in range(5), 4 in range(0, 10, 2), 5 in range(0, 10, 2))),
    ("== identity", lambda: (lambda r: (r == r, range(1) == range(1)))(range(1))),
    ("iter twice", lambda: (lambda r: (list(r), list(r)))(range(3))),
    ("sum", lambda: sum(range(101))),
    ("type", lambda: type(range(1)).__name__),
    ("slice(5)", lambda: slice(5)),
    ("slice(1, 5)", lambda: slice(1, 5)),
    ("slice(1, 5, 2)", lambda: slice(1, 5, 2)),
    ("slice attrs", lambda: (slice(1, 5, 2).start, slice(1, 5, 2).stop, slice(1, 5, 2).step, slice(3).start)),
    ("slice no args", lambda: slice()),
    ("slice 4 args", lambda: slice(1, 2, 3, 4)),
    ("indices step 0", lambda: slice(1, 10, 0).indices(5)),
    ("indices reverse", lambda: slice(None, None, -1).indices(5)),
    ("indices plain", lambda: slice(None).indices(5)),
    ("indices clamp", lambda: slice(-100, 100).indices(5)),
    ("indices negative", lambda: slice(-2, -1).indices(5)),
    ("indices step 2", lambda: slice(1, None, 2).indices(6)),
    ("indices back clamp", lambda: slice(100, -100, -2).indices(5)),
    ("indices back given", lambda: slice(3, 1, -1).indices(5)),
    ("indices empty seq", lambda: (slice(None).indices(0), slice(None, None, -1).indices(0))),
    ("slice hash", lambda: hash(slice(1))),
    ("slice ==", lambda: (lambda s: (s == s, slice(1) == slice(2)))(slice(1))),
    ("slice repr", lambda: repr(slice("a", None, [1]))),
    ("use slice object", lambda: [0, 1, 2, 3, 4][slice(1, None, 2)]),
    ("tuple slice object", lambda: (0, 1, 2, 3)[slice(1, 3)]),
]
for label, f in cases:
    show(label, f)

for i in range(3):
    print("loop", i)
for i in range(10, 4, -2):
    print("down", i)
total = 0
for i in range(-2000, 2000, 3):
    total += i
print(total)
