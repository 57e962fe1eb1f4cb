# storage: what a block device written in Python answers, and what that becomes for the code above it:
# the ioctl operations it is asked, its failure answers as OSError numbers, its exceptions unchanged.
import os
import storage

class Disk:
    def __init__(self, blocks=128):
        self.data = [bytearray(512) for _ in range(blocks)]
        self.blocks = blocks
        self.asked = set()
        self.read_answer = self.write_answer = self.init_answer = self.count_answer = None
        self.read_raises = None
        self.ioctl_raises = None  # (op, exception)
    def readblocks(self, n, buf):
        if self.read_raises is not None:
            raise self.read_raises
        for i in range(len(buf) // 512):
            buf[i * 512:(i + 1) * 512] = self.data[n + i]
        return self.read_answer
    def writeblocks(self, n, buf):
        for i in range(len(buf) // 512):
            self.data[n + i][:] = buf[i * 512:(i + 1) * 512]
        return self.write_answer
    def ioctl(self, op, arg):
        self.asked.add((op, arg))
        if self.ioctl_raises is not None and self.ioctl_raises[0] == op:
            raise self.ioctl_raises[1]
        if op == 1:
            return self.init_answer
        if op == 4:
            return self.blocks if self.count_answer is None else self.count_answer
        if op == 5:
            return 512

def attempt(label, fn):
    try:
        fn()
        print(label, 'ok')
    except OSError as e:
        print(label, 'OSError', e.errno)
    except (ValueError, RuntimeError) as e:
        print(label, type(e).__name__, e)
    except TypeError:
        print(label, 'TypeError')

# Formatting, mounting, writing a file and syncing ask initialise (1), sync (3), block count (4) and
# block size (5), always with the argument 0.
disk = Disk()
storage.VfsFat.mkfs(disk)
vfs = storage.VfsFat(disk)
storage.mount(vfs, '/sd')
with open('/sd/f.txt', 'w') as f:
    f.write('kept')
os.sync()
storage.umount('/sd')
print(sorted(disk.asked))

# readblocks: None, True and 0 are success; False, a negative number and a positive number fail (EIO).
for answer in (None, True, 0, False, -19, -30, 1):
    disk.read_answer = answer
    attempt('read answers %r' % (answer,), lambda: storage.VfsFat(disk))
disk.read_answer = None

# An exception in readblocks reaches the caller as it was raised; the device works again afterwards.
disk.read_raises = ValueError('sector gone')
attempt('read raises', lambda: storage.VfsFat(disk))
disk.read_raises = None
print(sorted(e[0] for e in storage.VfsFat(disk).ilistdir('/')))

# writeblocks: any failure answer fails the format (EIO).
for answer in (False, -30, -5, 2):
    scratch = Disk()
    scratch.write_answer = answer
    attempt('write answers %r' % (answer,), lambda: storage.VfsFat.mkfs(scratch))

# ioctl(1, 0), initialise: None or 0 is ready; anything else is a device that is not ready (EBUSY).
for answer in (None, 0, 1, -5, False, True):
    disk.init_answer = answer
    attempt('init answers %r' % (answer,), lambda: storage.VfsFat(disk))
disk.init_answer = None

# Exceptions in ioctl reach the caller too; a block count that is no integer is a TypeError.
disk.ioctl_raises = (5, RuntimeError('no size'))
attempt('size raises', lambda: storage.VfsFat(disk))
disk.ioctl_raises = None
scratch = Disk()
scratch.count_answer = 'many'
attempt('count not int', lambda: storage.VfsFat.mkfs(scratch))
