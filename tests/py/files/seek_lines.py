# Positions, lines, iteration, flush and reads into buffers.
with open('/lines.txt', 'w') as f:
    for i in range(5):
        f.write('line %d\n' % i)
    f.flush()
    print(f.tell())

with open('/lines.txt') as f:
    print(repr(f.readline()), f.tell())
    print(f.readlines())
    print(repr(f.readline()))  # at the end: empty
    print(f.seek(0), f.seek(7, 0), repr(f.read(6)))
    print(f.seek(-7, 2), repr(f.read()))
    print(f.seek(0, 1))

with open('/lines.txt', 'rb') as f:
    print([len(line) for line in f])
    f.seek(5)
    buf = bytearray(4)
    print(f.readinto(buf), buf)
    print(f.read(0), f.tell())

# Iteration ends at the end; a for loop over an open file sees every line.
n = 0
for line in open('/lines.txt'):
    n += 1
print(n)

# A file bigger than one cluster and one sector, read back in odd pieces.
data = bytes(i % 251 for i in range(3000))
with open('/big.bin', 'wb') as f:
    print(f.write(data))
with open('/big.bin', 'rb') as f:
    parts = []
    while True:
        chunk = f.read(700)
        if not chunk:
            break
        parts.append(len(chunk))
    print(parts)
    f.seek(2999)
    print(f.read(), f.tell())
    f.seek(1234)
    print(f.read(3) == data[1234:1237])
with open('/big.bin', 'rb') as f:
    print(f.read() == data)
