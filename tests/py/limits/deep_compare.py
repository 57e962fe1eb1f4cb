# comparing deeply nested containers ends in a RuntimeError, not a crash; the board keeps running afterwards
def nested_list(depth):
    x = []
    for _ in range(depth):
        x = [x]
    return x


def nested_tuple(depth):
    x = ()
    for _ in range(depth):
        x = (x,)
    return x


def nested_dict(depth):
    x = {}
    for _ in range(depth):
        x = {"k": x}
    return x


cases = [
    ("list ==", nested_list, lambda a, b: a == b),
    ("list !=", nested_list, lambda a, b: a != b),
    ("list <", nested_list, lambda a, b: a < b),
    ("tuple ==", nested_tuple, lambda a, b: a == b),
    ("tuple >=", nested_tuple, lambda a, b: a >= b),
    ("dict ==", nested_dict, lambda a, b: a == b),
    ("list in", nested_list, lambda a, b: a in [b]),
    ("list index", nested_list, lambda a, b: [b].index(a)),
]
for name, make, op in cases:
    a = b = None
    a, b = make(1500), make(1500)
    try:
        op(a, b)
        print(name, "finished")
    except RuntimeError:
        print(name, "RuntimeError")
a = b = None
same = nested_list(1500)
print("same object", same == same)
print("still running")
