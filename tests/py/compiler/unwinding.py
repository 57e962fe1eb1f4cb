# break, continue and return leaving except handlers, with blocks and finally blocks inside loops.
def f():
    out = []
    for i in range(4):
        try:
            raise ValueError(i)
        except ValueError as e:
            if i == 1:
                continue
            if i == 2:
                break
            out.append(e.args[0])
    return out, i
print(f())
def g():
    try:
        raise KeyError('k')
    except KeyError as e:
        return 'returned ' + e.args[0]
print(g())
def h():
    for i in range(3):
        with open_cm(i) as v:
            try:
                if i == 1:
                    return v
            finally:
                print('finally', i)
class open_cm:
    def __init__(self, i): self.i = i
    def __enter__(self): return self.i * 10
    def __exit__(self, *a): print('exit', self.i)
print(h())
def k():
    x = 0
    while True:
        try:
            x += 1
            if x < 3:
                continue
            return x
        finally:
            print('loop finally', x)
print(k())
def nested_except():
    try:
        try:
            raise ValueError('a')
        except ValueError:
            raise TypeError('b')
    except TypeError as t:
        return type(t.__context__).__name__
print(nested_except())
