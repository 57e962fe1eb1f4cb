# stat, statvfs, utime and the module's other functions.
import os

st = os.stat('/')
print(st, st[0] == 0x4000)
with open('/s.txt', 'w') as f:
    f.write('x' * 1000)
st = os.stat('/s.txt')
print(len(st), hex(st[0]), st[6])
# New files carry the board's fixed time, 2016-09-01 16:43:34 (seconds rounded to even).
print(st[7], st[8] == st[7] == st[9])
print(hex(os.stat('/lib')[0]), os.stat('/lib')[6])
os.utime('/s.txt', (0, 1700000000))
print(os.stat('/s.txt')[8])
for bad in (None, (1,), (1, 2, 3), [1, 2], (1, 'x')):
    try:
        os.utime('/s.txt', bad)
    except TypeError:
        print('utime', bad, 'TypeError')
try:
    os.stat('/missing')
except OSError as e:
    print('stat missing', e.errno)

v = os.statvfs('/')
print(len(v), v[0] == v[1], v[0] % 512, v[2] > v[3] > 0, v[3] == v[4], v[5:])
free = v[3]
with open('/big', 'wb') as f:
    f.write(bytes(10 * v[0]))
print(free - os.statvfs('/')[3])
os.remove('/big')
os.sync()

print(os.sep, len(os.urandom(16)), type(os.urandom(0)), os.urandom(0))
u = os.uname()
print(u.sysname, u.nodename, u.machine, u[0] == u.sysname, len(u))
print(u.version.startswith(u.release + ' on '))
