# An SSD1306 128x64 OLED on I2C at 0x3C (wiring: examples/wiring/ssd1306.toml):
#   ondrel run examples/displays/ssd1306.py --wiring examples/wiring/ssd1306.toml --screenshot oled.png
# The initialisation sequence follows the controller's datasheet power-up order: display off, clock
# divide, multiplex 64, offset 0, start line 0, charge pump on, horizontal addressing, no segment remap,
# COM scan from COM0, COM pins, contrast, precharge, VCOMH, RAM shown, normal (not inverse), display on.
# The RAM holds 8 rows per byte with the top row in bit 0, so the first pixel of a byte is its least
# significant bit (reverse_pixels_in_byte=False).
import board, displayio, i2cdisplaybus, busdisplay

INIT = bytes([
    0xAE, 0, 0xD5, 1, 0x80, 0xA8, 1, 0x3F, 0xD3, 1, 0x00, 0x40, 0, 0x8D, 1, 0x14, 0x20, 1, 0x00,
    0xA0, 0, 0xC0, 0, 0xDA, 1, 0x12, 0x81, 1, 0xCF, 0xD9, 1, 0xF1, 0xDB, 1, 0x40, 0xA4, 0, 0xA6, 0,
    0xAF, 0,
])

displayio.release_displays()
bus = i2cdisplaybus.I2CDisplayBus(board.I2C(), device_address=0x3C)
display = busdisplay.BusDisplay(bus, INIT, width=128, height=64, color_depth=1, grayscale=True,
                                pixels_in_byte_share_row=False, data_as_commands=True, set_column_command=0x21,
                                set_row_command=0x22, single_byte_bounds=True, auto_refresh=False)
bitmap = displayio.Bitmap(128, 64, 2)
palette = displayio.Palette(2)
palette[1] = 0xFFFFFF
for x in range(128):
    bitmap[x, x // 2] = 1
    bitmap[x, 63 - x // 2] = 1
root = displayio.Group()
root.append(displayio.TileGrid(bitmap, pixel_shader=palette))
display.root_group = root
display.refresh()
