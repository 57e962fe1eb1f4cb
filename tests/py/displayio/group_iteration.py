# A Group iterates over its layers in order, bottom to top, like a list: for loops, list(), tuple(),
# enumerate, membership tests and unpacking. The expected output is a Python list's.
from displayio import Bitmap, Group, Palette, TileGrid

pal = Palette(2)
layers = [TileGrid(Bitmap(4, 4, 2), pixel_shader=pal, x=i) for i in range(4)]
g = Group()
print(list(g), [layer for layer in g])
for layer in layers[:3]:
    g.append(layer)
print([layer.x for layer in g])
print([i for i, _ in enumerate(g)], len(tuple(g)))
print(layers[1] in g, layers[3] in g, layers[3] not in g)
a, b, c = g
print(a.x, b.x, c.x)
g.insert(0, layers[3])
g.remove(layers[1])
print([layer.x for layer in g])
it = iter(g)
print(next(it).x, next(it).x)
g.pop()
print([layer.x for layer in it])
inner = Group()
g.append(inner)
print([type(layer).__name__ for layer in g])
