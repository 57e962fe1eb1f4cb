#!/usr/bin/env python3
"""Writes random_seeded.py.exp from a model of the Yasmarang generator and of the board's random functions
(the published generator: pad, n, d and dat; ranges by rejection sampling with a power-of-two mask)."""
import pathlib
import struct

M = 0xFFFFFFFF


class Yasmarang:
    def seed(self, n):
        self.pad, self.n, self.d, self.dat = n & M, 69, 233, 0

    def next(self):
        a = (self.pad + self.dat + self.d * self.n) & M
        self.pad = ((a << 3) | (a >> 29)) & M
        self.n = self.pad | 2
        self.d ^= ((a << 2) | (a >> 30)) & M
        self.dat = (self.dat ^ (self.d >> 8) ^ self.pad ^ 1) & 0xFF
        return (self.pad ^ (self.pad >> 18) ^ (self.d << 5) ^ (self.dat << 1)) & M

    def getrandbits(self, k):
        return 0 if k == 0 else self.next() & ((1 << k) - 1)

    def randrange(self, start, stop=None, step=1):
        if stop is None:
            start, stop = 0, start
        if step > 0:
            n = (stop - start + step - 1) // step
        elif step == -1:
            n = start - stop
        else:
            n = int((stop - start + step + 1) / step)  # C division truncates
        mask = 1
        while (n & mask) < n:
            mask = (mask << 1) | 1
        while True:
            r = self.next() & mask
            if r < n:
                return start + step * r

    def random(self):
        bits = 0x3F800000 | (self.next() & 0x7FFFFF)
        return struct.unpack("<f", struct.pack("<I", bits))[0] - 1.0

    def single(self, x):
        return struct.unpack("<f", struct.pack("<f", x))[0]


g = Yasmarang()
out = []
g.seed(1)
out.append(f"{[g.getrandbits(32) for _ in range(5)]} {[g.getrandbits(8) for _ in range(3)]} {g.getrandbits(0)}")
out.append(str([g.randrange(10) for _ in range(8)]))
out.append(str([g.randrange(10, 0, -3) for _ in range(8)]))
out.append(str([g.randrange(-5, 5, 2) for _ in range(8)]))
out.append(f"{[g.randrange(1, 7) for _ in range(8)]} {g.randrange(4, 5)}")
out.append(str(["%.6f" % g.random() for _ in range(3)]))
out.append(f"{['abcdef'[g.randrange(6)] for _ in range(6)]} {[None][g.randrange(1)]}")
out.append(str(["%.4f" % g.single(g.single(10.0 * g.random()) + 10) for _ in range(3)]))
g.seed(1)
again = g.getrandbits(32)
g.seed(2**40 + 1)
out.append(f"{again} {g.getrandbits(32) == again}")
pathlib.Path(__file__).with_name("random_seeded.py.exp").write_text("\n".join(out) + "\n")
