# Control flow through loops, exception blocks and with blocks.
class CM:
    def __init__(self, name):
        self.name = name
    def __enter__(self):
        print('enter', self.name)
        return self
    def __exit__(self, t, v, tb):
        print('exit', self.name, t.__name__ if t else None)
        return self.name == 'swallow'

def loop_with_finally():
    out = []
    for i in range(5):
        try:
            if i == 1:
                continue
            if i == 3:
                break
            out.append(i)
        finally:
            out.append('f' + str(i))
    return out
print(loop_with_finally())

def return_in_finally():
    try:
        return 'body'
    finally:
        print('finally runs')
print(return_in_finally())

def nested_with():
    with CM('a') as a, CM('b'):
        for x in range(3):
            if x == 1:
                break
        return a.name
print(nested_with())

with CM('swallow'):
    raise ValueError('gone')
print('after swallow')

try:
    with CM('keep'):
        raise KeyError('k')
except KeyError as e:
    print('caught', e.args[0])

def handler_name_deleted():
    try:
        raise ValueError(1)
    except ValueError as err:
        pass
    try:
        return err
    except NameError:
        return 'unbound'
print(handler_name_deleted())

def else_clause(x):
    try:
        y = 10 // x
    except ZeroDivisionError:
        return 'div'
    else:
        return y
    finally:
        print('done', x)
print(else_clause(2), else_clause(0))

n = 0
while True:
    n += 1
    if n > 3:
        break
else:
    print('not reached')
while n < 6:
    n += 1
else:
    print('while else', n)
for i in range(2):
    pass
else:
    print('for else', i)

def reraise():
    try:
        try:
            raise TypeError('inner')
        except TypeError:
            raise
    except TypeError as e:
        return str(e)
print(reraise())
try:
    try:
        1 / 0
    except ZeroDivisionError as e:
        raise ValueError('outer') from e
except ValueError as e:
    print(type(e.__cause__).__name__)
try:
    assert 1 == 2, 'no'
except AssertionError as e:
    print('assert', e)
