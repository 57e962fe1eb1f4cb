# An ST7789 240x240 TFT on the SPI bus (wiring: examples/wiring/st7789.toml):
#   ondrel run examples/displays/st7789.py --wiring examples/wiring/st7789.toml --screenshot tft.png
# The initialisation sequence follows the controller's datasheet: software reset (then 150 ms), sleep out
# (then 500 ms), 16-bit pixels (COLMOD 0x55), memory access control 0, inversion off, normal display mode,
# display on. (Many IPS modules show true colours only with inversion on, 0x21; the simulated panel is
# glass that shows the RAM as it is.) Each entry: command, data length (0x80: a delay byte
# follows), data, delay in ms (255: 500 ms).
import board, displayio, fourwire, busdisplay

INIT = bytes([
    0x01, 0x80, 150,        # SWRESET
    0x11, 0x80, 255,        # SLPOUT
    0x3A, 0x81, 0x55, 10,   # COLMOD: RGB565
    0x36, 0x01, 0x00,       # MADCTL
    0x20, 0x00,             # INVOFF
    0x13, 0x80, 10,         # NORON
    0x29, 0x80, 255,        # DISPON
])

displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), command=board.D9, chip_select=board.D10, reset=board.D8, baudrate=32000000)
display = busdisplay.BusDisplay(bus, INIT, width=240, height=240, auto_refresh=False)

bitmap = displayio.Bitmap(240, 240, 4)
palette = displayio.Palette(4)
palette[0], palette[1], palette[2], palette[3] = 0x000000, 0xFF0000, 0x00FF00, 0x0000FF
for y in range(240):
    for x in range(240):
        bitmap[x, y] = (x // 60 + y // 60) % 4
root = displayio.Group()
root.append(displayio.TileGrid(bitmap, pixel_shader=palette))
display.root_group = root
display.refresh()
