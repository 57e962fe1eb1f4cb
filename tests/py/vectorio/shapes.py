# vectorio shapes from Python: which points each shape covers, checked against a model of the inside rules
# written here (a diamond-or-disc circle, a half-open rectangle, the nonzero winding rule by ray crossing
# counts), positions, properties and the refusals with their messages.
# Messages are the board's own wording; the coverage lines print whether the firmware agrees with the models.
from displayio import ColorConverter, Group, Palette
from vectorio import Circle, Polygon, Rectangle


def show(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__, e)


def covered(shape, x0, y0, x1, y1):
    return [(x, y) for y in range(y0, y1) for x in range(x0, x1) if shape.contains(x, y)]


def circle_model(r, cx, cy):
    def inside(x, y):
        dx, dy = abs(x - cx), abs(y - cy)
        return dx + dy <= r or (dx <= r and dy <= r and dx * dx + dy * dy <= r * r)

    return inside


# Winding number by signed crossings of a ray to the right through the pixel's row (not the firmware's
# edge-side form): an edge whose y range [min, max) holds y crosses the ray when the crossing lies right of x.
def polygon_model(points, ox, oy):
    def inside(x, y):
        px, py = x - ox, y - oy
        w = 0
        n = len(points)
        for i in range(n):
            (x1, y1), (x2, y2) = points[i], points[(i + 1) % n]
            if y1 == y2 or not (min(y1, y2) <= py < max(y1, y2)):
                continue
            # The crossing's x, compared without division.
            t = (px - x1) * (y2 - y1) - (x2 - x1) * (py - y1)
            right = t < 0 if y2 > y1 else t > 0
            if right:
                w += 1 if y2 > y1 else -1
        return w != 0

    return inside


def agree(shape, model, box):
    got = covered(shape, *box)
    want = [(x, y) for y in range(box[1], box[3]) for x in range(box[0], box[2]) if model(x, y)]
    return got == want, len(got)


pal = Palette(4)
c1 = Circle(pixel_shader=pal, radius=1)
print(covered(c1, -3, -3, 4, 4))
for r, cx, cy in ((1, 0, 0), (3, 5, -2), (7, 0, 0), (12, -4, 9)):
    print("circle", r, agree(Circle(pixel_shader=pal, radius=r, x=cx, y=cy), circle_model(r, cx, cy),
                             (cx - r - 2, cy - r - 2, cx + r + 3, cy + r + 3)))

r = Rectangle(pixel_shader=pal, width=10, height=5, x=3, y=4)
got = covered(r, 0, 0, 16, 12)
print(min(p[0] for p in got), max(p[0] for p in got), min(p[1] for p in got), max(p[1] for p in got), len(got))
print(r.contains(13, 4), r.contains(12, 8), r.contains(3, 9))

shapes = [
    ([(0, 0), (10, 0), (10, 10), (0, 10)], 0, 0),
    ([(0, 0), (10, 10), (0, 10)], 2, 3),
    ([(5, 0), (8, 10), (0, 4), (10, 4), (2, 10)], 1, 1),  # a star in one stroke: its centre winds twice
    ([(0, 0), (12, 0), (12, 12), (6, 3), (0, 12)], -3, 2),
    ([(0, 0), (0, 10), (10, 10), (10, 0)], 0, 0),  # clockwise on the display
]
for pts, ox, oy in shapes:
    p = Polygon(pixel_shader=pal, points=pts, x=ox, y=oy)
    print("polygon", agree(p, polygon_model(pts, ox, oy), (ox - 2, oy - 2, ox + 15, oy + 15)))
sq = Polygon(pixel_shader=pal, points=[(0, 0), (10, 0), (10, 10), (0, 10)])
print(sq.contains(9, 9), sq.contains(10, 5), sq.contains(5, 10), sq.points)
star = Polygon(pixel_shader=pal, points=shapes[2][0])
print(star.contains(5, 5))

# Properties and writes.
c = Circle(pixel_shader=pal, radius=4, x=2, y=3, color_index=2)
print(c.radius, c.x, c.y, c.location, c.hidden, c.color_index, c.pixel_shader is pal)
c.radius = -5
print(c.radius)
c.radius = 0
print(c.radius, covered(c, -2, -2, 6, 6))
c.location = (-1, 7)
print(c.location, c.x, c.y)
c.x = 20
c.y = -20
print(c.location, c.contains(20, -20))
c.color_index = 65535
print(c.color_index)
c.hidden = True
print(c.hidden)
cc = ColorConverter()
c.pixel_shader = cc
print(c.pixel_shader is cc)
rect = Rectangle(pixel_shader=pal, width=2, height=3)
rect.width = -7
rect.height = 70000  # cut to 16 bits: 4464
print(rect.width, rect.height)
sq.points = [(0, 0), (4, 0), (0, 4)]
print(sq.points, sq.contains(1, 1), sq.contains(3, 3))

# Shapes in a scaled group: placed at twice the coordinates, drawn at their own size.
g = Group(scale=2, x=1, y=1)
r2 = Rectangle(pixel_shader=pal, width=3, height=2, x=4, y=5)
g.append(r2)
print(covered(r2, 0, 0, 20, 20))
show(lambda: g.append(r2))
g.remove(r2)
print(covered(r2, 0, 0, 10, 10)[:2])

# Refusals.
show(lambda: Circle(pixel_shader=pal, radius=0))
show(lambda: Rectangle(pixel_shader=pal, width=0, height=2))
show(lambda: Rectangle(pixel_shader=pal, width=3, height=-1))
show(lambda: Circle(pixel_shader=None, radius=3))
show(lambda: Circle(pixel_shader=pal, radius=3, x=40000))
show(lambda: Circle(3, pixel_shader=pal, y=-32769))
show(lambda: Circle(3, pal))
show(lambda: Polygon(pixel_shader=pal, points=((0, 0), (1, 0), (0, 1))))
show(lambda: Polygon(pixel_shader=pal, points=[(0, 0), (1, 0)]))
show(lambda: Polygon(pixel_shader=pal, points=[(0, 0), [1, 0], (0, 1)]))
show(lambda: Polygon(pixel_shader=pal, points=[(0, 0), (1, 0, 2), (0, 1)]))
show(lambda: Polygon(pixel_shader=pal, points=[(0, 0), (1.5, 0), (0, 1)]))
show(lambda: Polygon(pixel_shader=pal, points=[(0, 0), (1, 40000), (0, 1)]))


def setter(obj, name, value):
    return lambda: setattr(obj, name, value)


show(setter(c, "pixel_shader", 5))
show(setter(c, "location", (1, 2, 3)))
show(setter(c, "location", [1, 2]))
show(setter(c, "location", (1, "a")))
show(setter(c, "location", (40000, 2)))
show(setter(c, "x", -40000))
show(setter(sq, "points", [(0, 0)]))
show(lambda: c.contains(0, 99999))
print(c.location, sq.points)

# Subclasses: the native shape inside the instance serves every member and the group.
class Ring(Circle):
    pass


ring = Ring(pixel_shader=pal, radius=2, x=1, y=1)
ring.color_index = 1
g.append(ring)
print(ring.radius, ring.location, ring.contains(3, 1), ring.contains(4, 1), len(g))
show(lambda: Circle.contains(5, 0, 0))

# Shapes held only by a group survive collections with their points and layers.
import gc

keep = Group()
for i in range(20):
    keep.append(Polygon(pixel_shader=Palette(2), points=[(0, 0), (6 + i, 0), (0, 6 + i)], x=i))
    keep.append(Circle(pixel_shader=Palette(2), radius=1 + i, y=i))
for i in range(200):
    junk = [bytearray(64) for _ in range(8)]
gc.collect()
print(all(keep[2 * i].points == [(0, 0), (6 + i, 0), (0, 6 + i)] and keep[2 * i].contains(i, 0) for i in range(20)),
      all(keep[2 * i + 1].radius == 1 + i and keep[2 * i + 1].contains(i + 1, i) for i in range(20)))
show(lambda: Polygon(pixel_shader=pal, points=[(0, 0)] * 40000))
