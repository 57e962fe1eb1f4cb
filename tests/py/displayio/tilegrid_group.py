# displayio.TileGrid and Group from Python: construction checks, tile indices by position, hit testing,
# properties, group membership as a sequence, subclasses, and the refusals with their messages.
from displayio import Bitmap, ColorConverter, Group, Palette, TileGrid


def store(o, i, v):
    o[i] = v


def delete(o, i):
    del o[i]


def show(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__, e)


tiles = Bitmap(12, 6, 4)
pal = Palette(4)
g = TileGrid(tiles, pixel_shader=pal, width=3, height=2, tile_width=4, tile_height=3, x=5, y=-2, default_tile=2)
print(g.width, g.height, g.tile_width, g.tile_height, g.x, g.y, [g[i] for i in range(6)], g[2, 1])
whole = TileGrid(tiles, pixel_shader=ColorConverter())
print(whole.width, whole.height, whole.tile_width, whole.tile_height, whole[0])
g[4] = 5
g[0, 0] = 1
print([g[i] for i in range(6)], g[1, 1])
print(g.contains((5, -2, 0)), g.contains((16, 3, 0)), g.contains((17, 0, 0)), g.contains((4, 0, 0)))
print(g.hidden, g.flip_x, g.flip_y, g.transpose_xy)
g.hidden = True
g.flip_x = 1
g.flip_y = "yes"
g.transpose_xy = True
g.x = 7
g.y = 65536 + 3  # kept as 16 bits
print(g.hidden, g.flip_x, g.flip_y, g.transpose_xy, g.x, g.y)
other = Palette(2)
g.pixel_shader = other
print(g.pixel_shader is other, g.bitmap is tiles)
same = Bitmap(12, 6, 2)
g.bitmap = same
print(g.bitmap is same)

print("tile grid errors")
show(lambda: TileGrid(pal, pixel_shader=pal))
show(lambda: TileGrid(tiles, pixel_shader=tiles))
show(lambda: TileGrid(tiles, pixel_shader=None))
show(lambda: TileGrid(tiles))
show(lambda: TileGrid(tiles, pixel_shader=pal, tile_width=5))
show(lambda: TileGrid(tiles, pixel_shader=pal, tile_height=4))
show(lambda: TileGrid(Bitmap(0, 3, 2), pixel_shader=pal))
show(lambda: g[6])
show(lambda: g[3, 0])
show(lambda: g[0, 2])
show(lambda: g[-1])
show(lambda: g[0:2])
show(lambda: store(g, 0, 18))
show(lambda: store(g, 0, -1))
show(lambda: delete(g, 0))
show(lambda: g.contains((1, 2)))
show(lambda: setattr(g, "pixel_shader", 5))
show(lambda: setattr(g, "bitmap", pal))
show(lambda: setattr(g, "bitmap", Bitmap(12, 7, 2)))
print(g.bitmap is same)

print("groups")
root = Group()
print(root.scale, root.x, root.y, root.hidden, len(root), bool(root))
a = Group(scale=2, x=3, y=-4)
print(a.scale, a.x, a.y)
root.append(a)
root.append(g)
root.insert(2, whole)  # at the length: appended
print(len(root), bool(root), root[0] is a, root[-1] is whole, root.index(g))
t2 = TileGrid(tiles, pixel_shader=pal)
root.insert(-1, t2)
print(root.index(t2), root.index(whole))
print(root.pop() is whole, len(root), root.pop(0) is a, len(root))
root.remove(t2)
print(len(root), root[0] is g)
a.append(whole)
root[0] = a  # the new layer joins first, then the old one leaves
print(root[0] is a, len(root))
root.append(g)
del root[0]
print(len(root), root[0] is g)
a.scale = 3
a.x = 10
a.hidden = True
print(a.scale, a.x, a.hidden)


class Layer(Group):
    def __init__(self, name):
        super().__init__(scale=2)
        self.name = name


layers = [Layer("c"), Layer("a"), Layer("b")]
for layer in layers:
    root.append(layer)
root.sort(key=lambda layer: getattr(layer, "name", ""))
print([getattr(root[i], "name", "-") for i in range(len(root))], root[1].scale)
root.sort(key=lambda layer: getattr(layer, "name", ""), reverse=True)
print([getattr(root[i], "name", "-") for i in range(len(root))])


# A subclass used before its base initialiser ran.
class Early(Group):
    def __init__(self, action):
        action(self)
        super().__init__()


print("group errors")
show(lambda: Group(scale=0))
show(lambda: Group(scale=32768))
show(lambda: Group(2))
show(lambda: setattr(a, "scale", 0))
show(lambda: Group().append(g))
show(lambda: Group().append(layers[0]))
show(lambda: root.append(5))
show(lambda: root.append(pal))
show(lambda: root.insert(len(root) + 1, Group()))
show(lambda: root.insert(-len(root) - 1, Group()))
show(lambda: root.index(Group()))
show(lambda: root.remove(Group()))
show(lambda: root.pop(10))
show(lambda: Group().pop())
show(lambda: root[0:1])
first = root[0]
show(lambda: store(root, 0, 7))
print(root[0] is first, "kept after the failed replacement")
show(lambda: store(root, 0, layers[1]))
print(root[0] is first, len(root), "kept")
show(lambda: Early(len))
show(lambda: Early(root.append))
print(len(root))


# A Python subclass of TileGrid is a layer like its base, its members reached through the native part.
class Sprite(TileGrid):
    def __init__(self, bitmap, palette):
        super().__init__(bitmap, pixel_shader=palette, tile_width=4, tile_height=3, width=2)
        self.kind = "sprite"


s = Sprite(tiles, pal)
s.x = 4
s[1] = 3
print(s.kind, s.x, s.width, s[1], s.contains((5, 0, 0)))
holder = Group()
holder.append(s)
print(holder.index(s), holder[0].kind)
show(lambda: Group().append(s))
