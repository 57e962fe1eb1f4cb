# a subclass of list: the methods and operators act on the native part
class Stack(list):
    def push(self, v):
        self.append(v)

    def peek(self):
        return self[-1]

s = Stack([3, 1])
s.push(2)
print(s, len(s), s.peek(), s[0], s[1:], isinstance(s, list), type(s).__name__)
s.sort()
print(s, s.index(2), s.count(3), 2 in s, list(s), s == [1, 2, 3], [1, 2, 3] == s, s < [9])
s.extend([4, 5])
s.insert(0, 0)
print(s.pop(), s.pop(0), s)
s.remove(3)
s.reverse()
print(s, s.copy(), type(s.copy()).__name__)
s[0] = 10
del s[1]
print(s, s + [7], bool(s), repr(s))
s.clear()
print(s, bool(s))

class Named(list):
    def __init__(self, name, items):
        super().__init__(items)
        self.name = name

n = Named("n", (1, 2))
n.append(3)
print(n.name, n, sum(n))

class Late(list):
    def __init__(self, items):
        self.seen = True  # no super().__init__: the native part is built afterwards

l = Late([4, 5])
print(l, l.seen, len(l))

# instances of list and tuple subclasses are accepted where a list or tuple is
class Tup(tuple):
    pass

x = [1, 2, 3]
x[0:1] = Stack([7, 8])
x[-1:] = Tup((9,))
print(x)
