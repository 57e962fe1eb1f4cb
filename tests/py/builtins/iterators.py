# map, filter, reversed, zip and enumerate, including a class that defines __reversed__
print(list(map(lambda a, b: a * b, [1, 2, 3], [4, 5])), list(map(str, range(3))))
print(list(filter(None, [0, 1, 2, "", "x"])), list(filter(lambda v: v % 2, range(7))))
print(list(reversed([1, 2, 3])), list(reversed("abc")), list(reversed(range(4))))
class R:
    def __reversed__(self):
        return iter("custom")
print("".join(reversed(R())), list(zip()), list(zip([1, 2], "a")), list(enumerate([5, 6], start=10)))
try:
    reversed(5)
except TypeError as e:
    print("TypeError:", e)
