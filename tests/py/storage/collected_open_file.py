# storage: a file left open on a volume over a block device written in Python keeps its data. Whether the
# collector finds it unreachable while the volume is mounted, or the volume is unmounted with the file still
# open, its buffered bytes reach the device (as CPython's collected file objects are flushed and closed).
import gc
import os
import storage

class Disk:
    def __init__(self, blocks=128):
        self.data = [bytearray(512) for _ in range(blocks)]
        self.blocks = blocks
    def readblocks(self, n, buf):
        for i in range(len(buf) // 512):
            buf[i * 512:(i + 1) * 512] = self.data[n + i]
    def writeblocks(self, n, buf):
        for i in range(len(buf) // 512):
            self.data[n + i][:] = buf[i * 512:(i + 1) * 512]
    def ioctl(self, op, arg):
        if op == 4:
            return self.blocks
        if op == 5:
            return 512

def left_open(path, text):
    f = open(path, 'w')
    f.write(text)  # fewer bytes than a block: they stay in the file's buffer

def read(path):
    with open(path) as f:
        return f.read()

disk = Disk()
storage.VfsFat.mkfs(disk)
storage.mount(storage.VfsFat(disk), '/sd')

# Collected while the volume is mounted: the file stays open until it is closed or the volume unmounted.
left_open('/sd/a.txt', 'first')
gc.collect()
storage.umount('/sd')
storage.mount(storage.VfsFat(disk), '/sd')
print(read('/sd/a.txt'))

# Several files, one of them in a directory, unmounted while open.
os.mkdir('/sd/d')
for i, path in enumerate(['/sd/b.txt', '/sd/d/c.txt']):
    left_open(path, 'second %d' % i)
storage.umount('/sd')
gc.collect()
vfs = storage.VfsFat(disk)
storage.mount(vfs, '/sd')
print(read('/sd/b.txt'), read('/sd/d/c.txt'))

# A file closed by the program is closed once: unmounting does not touch it again.
f = open('/sd/e.txt', 'w')
f.write('third')
f.close()
storage.umount('/sd')
storage.mount(storage.VfsFat(disk), '/sd')
print(read('/sd/e.txt'))
print(sorted(os.listdir('/sd')))

# A volume that is itself collected with a file still open on it: the collector cannot call the device, so
# the unwritten bytes are lost, and the console says so (this board's own message; CPython has no such
# volumes). The file was made when it was opened and stays empty.
def orphan(disk):
    vfs = storage.VfsFat(disk)
    f = vfs.open('/lost.txt', 'w')
    f.write('never written')

storage.umount('/sd')
orphan(disk)
gc.collect()
storage.mount(storage.VfsFat(disk), '/sd')
print(sorted(os.listdir('/sd')), repr(read('/sd/lost.txt')))
