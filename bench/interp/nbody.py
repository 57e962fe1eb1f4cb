N = 2000  # size: simulation steps of three bodies
import math
import time

bodies = [[0.0, 0.0, 0.0, 0.0, 10.0], [1.0, 0.0, 0.0, 0.5, 0.1], [0.0, 2.0, -0.35, 0.0, 0.05]]
start = time.monotonic()
dt = 0.001
for step in range(N):
    for i in range(3):
        bi = bodies[i]
        for j in range(i + 1, 3):
            bj = bodies[j]
            dx = bi[0] - bj[0]
            dy = bi[1] - bj[1]
            d = math.sqrt(dx * dx + dy * dy) + 0.5
            f = dt / (d * d * d)
            bi[2] -= dx * bj[4] * f
            bi[3] -= dy * bj[4] * f
            bj[2] += dx * bi[4] * f
            bj[3] += dy * bi[4] * f
    for b in bodies:
        b[0] += dt * b[2]
        b[1] += dt * b[3]
energy = sum(0.5 * b[4] * (b[2] * b[2] + b[3] * b[3]) for b in bodies)
print("%.2f" % energy, math.atan2(bodies[1][1], bodies[1][0]) > -4, time.monotonic() >= start)
