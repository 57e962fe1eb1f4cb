# A 240x240 16-bit array (a full-screen RGB565 bitmap: 115200 bytes) on the board's default arena.
import array

a = array.array('H', [0]) * (240 * 240)
print(len(a), len(bytes(a[:10])))
for i in (0, 239, 240 * 120 + 120, 240 * 240 - 1):
    a[i] = 0xF800 + i % 2048
print(a[0], a[239], a[240 * 120 + 120], a[240 * 240 - 1], sum(a))
