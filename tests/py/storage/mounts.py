# storage: mounting a FAT filesystem on a block device written in Python, at /sd and elsewhere.
import os
import storage

class RAMDisk:
    def __init__(self, blocks, fail_reads=False, old_protocol=False):
        self.data = [bytearray(512) for _ in range(blocks)]
        self.blocks = blocks
        self.fail_reads = fail_reads
        self.reads = 0
        if old_protocol:
            self.count = lambda: self.blocks
    def readblocks(self, n, buf):
        self.reads += 1
        if self.fail_reads:
            return False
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

disk = RAMDisk(128)
storage.VfsFat.mkfs(disk)
vfs = storage.VfsFat(disk)
print(type(vfs).__name__, vfs.readonly)
vfs.label = 'RAMDISK'
print(vfs.label)

# /sd exists on a fresh drive; the card's files hide the placeholder while mounted.
print(os.listdir('/sd'))
storage.mount(vfs, '/sd')
print(os.listdir('/sd'), storage.getmount('/sd') is vfs)
with open('/sd/a.txt', 'w') as f:
    f.write('on the card')
os.mkdir('/sd/dir')
print(sorted(os.listdir('/sd')), os.stat('/sd')[0] == 0x4000)
os.chdir('/sd/dir')
print(os.getcwd())
with open('../a.txt') as f:
    print(f.read())
os.chdir('/')
print(os.statvfs('/sd')[2] < os.statvfs('/')[2])

# Renames across mounts are refused.
try:
    os.rename('/sd/a.txt', '/a.txt')
except OSError as e:
    print('rename across', e.errno)

def attempt(label, fn):
    try:
        fn()
        print(label, 'ok')
    except Exception as e:
        print(label, type(e).__name__, e)

attempt('mount twice', lambda: storage.mount(vfs, '/sd'))
attempt('mount missing dir', lambda: storage.mount(vfs, '/nowhere'))
attempt('mount on a file', lambda: storage.mount(vfs, '/code.py'))
attempt('mount not VfsFat', lambda: storage.mount(disk, '/lib'))
attempt('getmount none', lambda: storage.getmount('/lib'))
attempt('mkdir mount point', lambda: os.mkdir('/sd'))
attempt('usb drive', lambda: storage.disable_usb_drive())
attempt('usb drive', lambda: storage.enable_usb_drive())
attempt('erase extended', lambda: storage.erase_filesystem(extended=True))

# Unmounting uncovers the placeholder again; the card keeps its files.
storage.umount('/sd')
print(os.listdir('/sd'))
attempt('umount again', lambda: storage.umount('/sd'))
storage.mount(storage.VfsFat(disk), '/sd', readonly=True)
print(sorted(os.listdir('/sd')))
attempt('write read-only', lambda: open('/sd/b.txt', 'w'))
attempt('mkdir read-only', lambda: os.mkdir('/sd/x'))
attempt('remove read-only', lambda: os.remove('/sd/a.txt'))
storage.remount('/sd', readonly=False)
open('/sd/b.txt', 'w').close()
print(sorted(os.listdir('/sd')))
attempt('remount inside', lambda: storage.remount('/sd/dir'))
storage.umount(storage.getmount('/sd'))

# A device without a filesystem; mounting with mkfs is done through the object.
blank = RAMDisk(128)
v2 = storage.VfsFat(blank)
attempt('mount blank', lambda: v2.mount(False, False))
v2.mount(False, True)
storage.mount(v2, '/lib')
print(os.listdir('/lib'))
storage.umount(v2)

# Reads that fail report EIO; the old sync/count protocol works for reading.
attempt('failing reads', lambda: storage.VfsFat(RAMDisk(64, fail_reads=True)))
old = RAMDisk(128, old_protocol=True)
old.data = disk.data
print(sorted(e[0] for e in storage.VfsFat(old).ilistdir('/')))
print([e for e in vfs.ilistdir(b'/') if e[0] == b'a.txt'])

# A device without writeblocks: reads work, a write reaching the device fails (EIO). An ioctl that answers
# None for the block size means 512.
class ReadOnly:
    def __init__(self, source):
        self.source = source
    def readblocks(self, n, buf):
        return self.source.readblocks(n, buf)
    def ioctl(self, op, arg):
        return self.source.blocks if op == 4 else None
ro = storage.VfsFat(ReadOnly(disk))
print(sorted(e[0] for e in ro.ilistdir('/')), ro.stat('/a.txt')[6])
attempt('write without writeblocks', lambda: ro.mkdir('/new'))
# The filesystem object's own stat of its root is a directory dated 2000-01-01.
print(vfs.stat('/'), vfs.stat(''))
