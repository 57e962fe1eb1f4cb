N = 270000  # board size: 4000
# The chaos game: points jump a fraction of the way towards corners picked at random (a generator of our
# own, so both sides pick alike) under affine maps of a fern and of a Sierpinski triangle, and land in a grid
# of cells. Checked by what the attractors must give whatever the rounding: every point stays in the
# attractor's box, every corner of the triangle gets about a third of the jumps, and the triangle's middle
# of it stays empty.

seed = 2024


def rand():
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return seed >> 7


FERN = [
    # (a, b, c, d, e, f, share in 1/100)
    (0.0, 0.0, 0.0, 0.16, 0.0, 0.0, 1),
    (0.85, 0.04, -0.04, 0.85, 0.0, 1.6, 85),
    (0.2, -0.26, 0.23, 0.22, 0.0, 1.6, 7),
    (-0.15, 0.28, 0.26, 0.24, 0.0, 0.44, 7),
]
CHOICE = [i for i, m in enumerate(FERN) for _ in range(m[6])]


def fern(steps, cells):
    grid = [[0] * cells for _ in range(cells)]
    x = y = 0.0
    for _ in range(steps):
        a, b, c, d, e, f, _ = FERN[CHOICE[rand() % 100]]
        x, y = a * x + b * y + e, c * x + d * y + f
        if not (-2.2 < x < 2.7 and 0.0 <= y < 10.0):
            raise AssertionError("chaos: fern point %r %r" % (x, y))
        grid[int(y / 10.0 * cells)][int((x + 2.2) / 4.9 * cells)] += 1
    return grid


def triangle(steps, cells):
    corners = [(0.0, 0.0), (1.0, 0.0), (0.5, 1.0)]
    hits = [0, 0, 0]
    in_hole = 0
    grid = [[0] * cells for _ in range(cells)]
    x, y = 0.3, 0.3
    for i in range(steps):
        k = rand() % 3
        hits[k] += 1
        cx, cy = corners[k]
        x, y = (x + cx) * 0.5, (y + cy) * 0.5
        if i > 20:
            grid[min(int(y * cells), cells - 1)][min(int(x * cells), cells - 1)] += 1
            if 0.45 < x < 0.55 and 0.15 < y < 0.3:
                in_hole += 1
    return hits, grid, in_hole


f = fern(N, 32)
hits, t, in_hole = triangle(N, 8)
# The box tested lies inside the first hole cut out of the triangle, with room to spare for rounding; the
# cells along the bottom edge are all visited.
if any(abs(h - N / 3) > N / 20 for h in hits) or in_hole or not all(t[0]) or sum(map(sum, f)) != N:
    raise AssertionError("chaos: %r %d" % (hits, in_hole))
print("chaos", N, hits)
