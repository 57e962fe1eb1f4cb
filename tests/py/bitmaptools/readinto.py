# readinto: raw pixel rows read from in-memory files and from files on the drive, in every bits-per-
# pixel layout, with elements of 1, 2 and 4 bytes (bytes exchanged or not), pixels taken from either
# end of a byte, rows bottom first, odd widths and values masked to the bitmap. The file bytes are
# packed by gen_bitmaptools from known pixel values with struct; the expected output is those values.
import io
import bitmaptools
from displayio import Bitmap

def rows(b):
    if b.bits_per_value <= 4:
        return "/".join("".join("%x" % b[x, y] for x in range(b.width)) for y in range(b.height))
    return str([[b[x, y] for x in range(b.width)] for y in range(b.height)])


def show(f):
    try:
        r = f()
        print(r if r is not None else "ok")
    except Exception as e:
        print(type(e).__name__, e)

CASES = [
    ((1, 1, False, False, False, 7, 3, 2), b'\x0e&\x1c'),
    ((1, 1, False, False, True, 7, 1, 2), b'}'),
    ((1, 1, True, False, False, 13, 1, 256), b'\x03\x18'),
    ((1, 1, True, False, True, 7, 3, 256), b'\x1e\x84\xa0'),
    ((1, 2, False, False, False, 9, 3, 16), b'\x11\x01d\x00p\x01'),
    ((1, 2, False, False, True, 7, 1, 256), b'\x0f\x00'),
    ((1, 2, False, True, True, 5, 2, 256), b'\x00\n\x00\x0b'),
    ((1, 2, True, False, False, 13, 3, 2), b'Z\x08a\xe0\x80\x98'),
    ((1, 2, True, False, True, 5, 2, 65536), b'\x80\x00P\x00'),
    ((1, 2, True, True, True, 9, 1, 2), b'\x009'),
    ((1, 4, False, False, True, 5, 2, 16), b'\x1c\x00\x00\x00\x07\x00\x00\x00'),
    ((1, 4, False, True, True, 7, 1, 2), b'\x00\x00\x002'),
    ((1, 4, True, True, True, 1, 1, 2), b'\x00\x00\x00\x00'),
    ((2, 2, False, False, False, 5, 2, 16), b'\x8d\x00\xed\x02'),
    ((2, 2, False, False, True, 1, 1, 65536), b'\x03\x00'),
    ((2, 2, True, False, False, 13, 1, 2), b'PI5\xc0'),
    ((2, 2, True, True, True, 9, 1, 2), b'\xfc\xb3\x00@'),
    ((2, 4, False, False, False, 13, 3, 16), b"B`K\x01\xbaH'\x01\x13\xffE\x03"),
    ((2, 4, False, True, False, 9, 3, 2), b'\x00\x01\x82\xc7\x00\x02AA\x00\x01\x17o'),
    ((2, 4, True, False, False, 7, 2, 256), b'+\x0c\x00\x00Ml\x00\x00'),
    ((2, 4, True, False, True, 13, 3, 16), b'}\x9a\x9e\x80\xe79\xcc\x00\x86\xa1\xf0\x00'),
    ((2, 4, True, True, False, 5, 1, 16), b'\x00\x00\xc0\x82'),
    ((4, 1, True, False, False, 9, 2, 256), b'z\x9e$\x83\x90o(\xf4\xc2\x10'),
    ((4, 2, False, False, False, 5, 1, 2), b'\xa5\x81\x00\x00'),
    ((4, 2, False, True, False, 1, 3, 2), b'\x00\x04\x00\x01\x00\x04'),
    ((4, 2, False, True, True, 3, 3, 2), b'\x081\x05\x17\x03\x8c'),
    ((4, 2, True, False, True, 5, 3, 65536), b'\xcb\xc5@\x00\x1d\xc0\x10\x0072P\x00'),
    ((4, 2, True, True, False, 1, 2, 256), b'\x00\x00\x00\x90'),
    ((4, 4, False, False, True, 5, 3, 256), b'y\x82\x01\x00r\xe8\t\x007S\x08\x00'),
    ((4, 4, True, True, True, 1, 1, 256), b'\x00\x00\x00\xf0'),
    ((8, 2, False, False, False, 13, 2, 256),
     b'#\x85\xccn\xe6\xd8\xa2\x98\xc0\x04\xb7\xf2Q\x00\xb9\x0c\xe8\xe3\xf7\xe2\xe3\xff\xa2\xb4\x9c\x1e4\x00'),
    ((8, 2, False, False, True, 9, 2, 2), b'\x0b\xfa\x80\x97\x81\x97NDn\x00.\xf4\xb3C\xe2[HB;\x00'),
    ((8, 2, False, True, False, 13, 3, 256),
     b'*Q\xd8\xfc{\xd0\x06\xdb\x8b\x16\xb7\xc0\x00\x1b\xe5(2[\x81\xe3\xa6\x9c\x15go\x03\x00\xad\x14/\xa8\xfa'
     b'\rL\xea|\xd5\xf0*\x0f\x00\x99'),
    ((8, 4, False, False, False, 13, 3, 256),
     b'o\xacw\xe93\x9c\xb0\x90\xc7\x87\xd5\xe9\xba\x00\x00\x00\x1e\xaa",\xff\xc9\xa2[\xbd\xd9\x98\x8b'
     b'\xdf\x00\x00\x00\xed\xc8d\x1c\x10\xd0\x1c\x8f\x1fW8vJ\x00\x00\x00'),
    ((8, 4, False, True, True, 3, 2, 16), b'\x00\x06\x86\xe0\x00\x85\x19k'),
    ((16, 2, False, False, True, 9, 1, 2), b't\xb8\x82\xbe\x88\x9a\x93\xbbd\xee\x0f\x94\xaa\xf9\x0ftj\xd8'),
    ((24, 1, False, False, False, 7, 3, 256),
     b'\x1b\t\xfe=k\xbdk.\x8b\xceeBT3\x94\xd8$\x1094M\x84\x1e\rH\xf9e\x87\xf5j\xb0\xb1h;\x1c4{P \x9bh\x94l\xbb'
     b'\x1ek,\xb3\xcb\xb3@\xff\xb0V\xf7\x85\x8f\xd69\x08\xd9\xb9\x9f'),
    ((24, 1, False, False, True, 7, 1, 2), b'c)Cx\x07\xddh\xfcr\xc8\nN{\xc3\xcbUkYP]\xe2'),
    ((32, 1, False, False, True, 1, 3, 16), b',\xca\xe8\x7f\xc9\x18\x999x\xcc7H'),
    ((32, 4, False, False, False, 5, 3, 65536),
     b'U\xa7\xa4-\x92\x9f\x13\xa9#\xf0B\xa9I\xbc\x13\x11{\xa2\x9e\x8e!\x1e\x0c0\xe9\xe1gJ1\xd4>\x07\xd3st\x8d'
     b'\x01\xf4\x13m?\xe5\xc2\xe4\xc3\xf7B..\xa5S\xcf\xdc\xa3\x05[\x02n@\xee'),
    ((32, 4, False, False, True, 13, 1, 65536),
     b'\x18\xf8E`P\x87G\x13\xf6.I\x9e//\xce\'\xe3a\xd6\xa5\xf8\xbc\x06\xbffC"w)#]\xb0Ch>a\xc0\x83_x2\xcc\xb3d'
     b'\xef\xe2\xb5\xb4\xa8O\x84\xb4'),
    ((32, 4, False, True, False, 3, 2, 256),
     b'\x0c\x17\xae&\x01\xbf\xc7\x9f\x9a\xc6\x8b&U5\x07_\xdb\x12!s\x02b\xc6)'),
]
for (bits, es, rp, sw, rr, w, h, n), data in CASES:
    b = Bitmap(w, h, n)
    bitmaptools.readinto(b, io.BytesIO(data), bits, es, rp, sw, rr)
    print(bits, es, rp, sw, rr, w, n, rows(b))
b = Bitmap(1, 1, 65536)
bitmaptools.readinto(b, io.BytesIO(bytes([1, 2, 3])), 24)
print(hex(b[0]))
DATA = (b'\x00\x00\x00%\x00J\x00o\x00\x94\x00\x0b\x000\x00U\x00z\x00\x9f\x00\x16\x00;\x00`\x00\x85\x00\xaa\x00!'
 b'\x00F\x00k\x00\x90\x00\xb5')
with open('/rows.bin', 'wb') as f:
    f.write(DATA)
    f.write(DATA)
with open('/rows.bin', 'rb') as f:
    for _ in range(2):
        b = Bitmap(5, 4, 65536)
        bitmaptools.readinto(b, f, bits_per_pixel=16, element_size=2, swap_bytes_in_element=True)
        print(rows(b))
    show(lambda: bitmaptools.readinto(b, f, 16))
b = Bitmap(4, 2, 16)
b.fill(9)
show(lambda: bitmaptools.readinto(b, io.BytesIO(b'\x12\x34\x56'), 4))
print(rows(b))
with open('/rows.bin', 'wb') as f:
    show(lambda: bitmaptools.readinto(b, f, 8))
