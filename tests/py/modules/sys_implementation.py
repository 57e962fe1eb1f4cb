# sys.implementation is an attribute tuple: its items load by name and by index, it has a length, iterates,
# unpacks, slices and compares as the tuple of its items, and prints every field. Its values are this
# firmware's own (name, version, board, compiled-file version), so they are written here as the board
# defines them.
import sys
i = sys.implementation
print(i)
print(len(i), i[0], i[1], i[-1] == i._hvb, list(i) == [i.name, i.version, i._machine, i._hvb])
print(i.name, i.version, type(i._machine), i._hvb)
print(isinstance(i, tuple), i == tuple(i), i is sys.implementation, i.index('ondrel'), i.count(6))
a, b, c, d = i
print(a, b[:3], d)
print(i[1:3] == (i.version, i._machine))
