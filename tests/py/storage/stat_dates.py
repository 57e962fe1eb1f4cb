# os.stat of files whose FAT date and time words hold values outside the calendar (as a damaged or hostile
# disk may): each field is clamped into its range (month 1-12, day 1-31, hour 0-23, minute 0-59, second
# 0-59) and the answer is the seconds since 1970 of the clamped date, counted as the host's calendar counts
# a day past a month's end.
import storage


class RAMDisk:
    def __init__(self, blocks):
        self.data = [bytearray(512) for _ in range(blocks)]
        self.blocks = blocks

    def readblocks(self, n, buf):
        for i in range(len(buf) // 512):
            buf[i * 512 : (i + 1) * 512] = self.data[n + i]

    def writeblocks(self, n, buf):
        for i in range(len(buf) // 512):
            self.data[n + i][:] = buf[i * 512 : (i + 1) * 512]

    def ioctl(self, op, arg):
        if op == 4:
            return self.blocks
        if op == 5:
            return 512


disk = RAMDisk(128)
storage.VfsFat.mkfs(disk)
with storage.VfsFat(disk).open("/D.TXT", "w") as f:
    f.write("x")
entry = None
for block in disk.data:
    at = bytes(block).find(b"D       TXT")
    if at >= 0 and at % 32 == 0:
        entry = (block, at)
print("entry found", entry is not None)


def year(y):
    return (y - 1980) << 9


# (what is wrong, FAT date word, FAT time word)
cases = [
    ("a valid date", year(2000) | (2 << 5) | 29, (13 << 11) | (30 << 5) | 15),
    ("month 0", year(2000) | (0 << 5) | 10, 0),
    ("month 13", year(2001) | (13 << 5) | 10, 0),
    ("month 14", year(2001) | (14 << 5) | 10, 0),
    ("month 15, day 31", year(2001) | (15 << 5) | 31, 0),
    ("day 0", year(2004) | (3 << 5) | 0, 0),
    ("day 31 of February", year(2003) | (2 << 5) | 31, 0),
    ("hour 31, minute 63, second 62", year(2010) | (6 << 5) | 1, 0xFFFF),
    ("every field zero", 0, 0),
]
for what, fdate, ftime in cases:
    block, at = entry
    block[at + 22 : at + 26] = bytes([ftime & 0xFF, ftime >> 8, fdate & 0xFF, fdate >> 8])
    st = storage.VfsFat(disk).stat("/D.TXT")
    print(what, st[8], st[7] == st[8] == st[9])
print("still running")
