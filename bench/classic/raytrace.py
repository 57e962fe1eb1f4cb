N = 135  # board size: 12
# A ray tracer: an N x N image of three spheres over a checkered plane, lit by two lights, with shadows and
# one level of reflection, in a small vector class. Checked by geometry that does not depend on rounding: the
# ray through the middle meets the front sphere, the rays at the top corners meet nothing, and every pixel's
# brightness is between 0 and 1.


class Vec:
    __slots__ = ("x", "y", "z")

    def __init__(self, x, y, z):
        self.x = x
        self.y = y
        self.z = z

    def __add__(self, o):
        return Vec(self.x + o.x, self.y + o.y, self.z + o.z)

    def __sub__(self, o):
        return Vec(self.x - o.x, self.y - o.y, self.z - o.z)

    def scale(self, k):
        return Vec(self.x * k, self.y * k, self.z * k)

    def dot(self, o):
        return self.x * o.x + self.y * o.y + self.z * o.z

    def norm(self):
        return self.scale(1.0 / self.dot(self) ** 0.5)


class Sphere:
    def __init__(self, centre, radius, shade, shine):
        self.centre = centre
        self.r2 = radius * radius
        self.shade = shade
        self.shine = shine

    def hit(self, origin, direction):
        oc = origin - self.centre
        b = oc.dot(direction)
        disc = b * b - (oc.dot(oc) - self.r2)
        if disc < 0:
            return None
        t = -b - disc ** 0.5
        return t if t > 1e-3 else None

    def normal(self, p):
        return (p - self.centre).norm()

    def colour(self, p):
        return self.shade


class Plane:
    shine = 0.2

    def __init__(self, height):
        self.height = height

    def hit(self, origin, direction):
        if direction.y >= -1e-6:
            return None
        t = (self.height - origin.y) / direction.y
        return t if t > 1e-3 else None

    def normal(self, p):
        return Vec(0.0, 1.0, 0.0)

    def colour(self, p):
        return 0.9 if (int(p.x + 1000) + int(p.z + 1000)) % 2 == 0 else 0.2


SCENE = [
    Sphere(Vec(0.0, 0.0, 5.0), 1.0, 0.8, 0.5),
    Sphere(Vec(-2.2, 0.3, 7.0), 1.3, 0.6, 0.3),
    Sphere(Vec(2.0, -0.4, 4.5), 0.6, 0.9, 0.0),
    Plane(-1.0),
]
LIGHTS = [(Vec(-5.0, 5.0, -2.0), 0.7), (Vec(4.0, 6.0, 1.0), 0.4)]


def first_hit(origin, direction):
    best, what = None, None
    for thing in SCENE:
        t = thing.hit(origin, direction)
        if t is not None and (best is None or t < best):
            best, what = t, thing
    return best, what


def trace(origin, direction, depth):
    t, thing = first_hit(origin, direction)
    if thing is None:
        return 0.1
    p = origin + direction.scale(t)
    n = thing.normal(p)
    light = 0.05
    for pos, power in LIGHTS:
        to_light = (pos - p).norm()
        lambert = n.dot(to_light)
        if lambert > 0:
            blocked, _ = first_hit(p, to_light)
            if blocked is None:
                light += power * lambert
    value = thing.colour(p) * light
    if depth > 0 and thing.shine > 0:
        r = direction - n.scale(2 * direction.dot(n))
        value = value * (1 - thing.shine) + thing.shine * trace(p, r, depth - 1)
    return min(value, 1.0)


def render(n):
    eye = Vec(0.0, 0.0, 0.0)
    image = []
    for row in range(n):
        line = []
        for col in range(n):
            d = Vec((col + 0.5) / n * 2 - 1, 1 - (row + 0.5) / n * 2, 1.5).norm()
            line.append(trace(eye, d, 1))
        image.append(line)
    return image


for _ in range(2):
    image = render(N)
centre, _ = first_hit(Vec(0.0, 0.0, 0.0), Vec(0.0, 0.0, 1.0))
corner, _ = first_hit(Vec(0.0, 0.0, 0.0), Vec(-1.0, 1.0, 1.5).norm())
pixels = sum(len(line) for line in image)
in_range = all(0.0 <= v <= 1.0 for line in image for v in line)
if abs(centre - 4.0) > 1e-3 or corner is not None or not in_range or pixels != N * N:
    raise AssertionError("raytrace: %r %r" % (centre, corner))
print("raytrace", N, pixels)
