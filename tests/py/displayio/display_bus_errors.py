# Display buses and bus displays: every failure of their tables, and the slots freed by release_displays.
# The messages are this system's own wording; the bus goes to no panel (nothing is wired on this board).
import board, busio, displayio, fourwire, i2cdisplaybus, busdisplay, supervisor, time


def attempt(what, f):
    try:
        f()
        print(what, "ok")
    except Exception as e:
        print(what, type(e).__name__, e)


displayio.release_displays()
spi = board.SPI()
attempt("spi_bus type", lambda: fourwire.FourWire(board.I2C()))
attempt("polarity", lambda: fourwire.FourWire(spi, polarity=2))
bus = fourwire.FourWire(spi, command=board.D9, chip_select=board.D10)
attempt("second bus", lambda: fourwire.FourWire(spi, command=board.D6, chip_select=board.D7))
attempt("second i2c bus", lambda: i2cdisplaybus.I2CDisplayBus(board.I2C(), device_address=0x3C))
attempt("reset()", bus.reset)
attempt("send", lambda: bus.send(0x2A, b"\x00\x00\x00\xef"))
attempt("send command", lambda: bus.send(256, b""))
attempt("bus type", lambda: busdisplay.BusDisplay(displayio.Group(), b"", width=8, height=8))
attempt("rotation", lambda: busdisplay.BusDisplay(bus, b"", width=8, height=8, rotation=45))
attempt("SH1107", lambda: busdisplay.BusDisplay(bus, b"", width=8, height=8, SH1107_addressing=True))
attempt("init buffer", lambda: busdisplay.BusDisplay(bus, 5, width=8, height=8))
d = busdisplay.BusDisplay(bus, b"\x01\x80\x00\x29\x00", width=32, height=16, auto_refresh=False)
attempt("second display", lambda: busdisplay.BusDisplay(bus, b"", width=8, height=8))
attempt("show", lambda: d.show(displayio.Group()))
print("size", d.width, d.height, d.rotation, d.bus is bus, d.root_group is displayio.ONDREL_TERMINAL, d.auto_refresh)
g = displayio.Group()
d.root_group = g
attempt("same group", lambda: setattr(d, "root_group", g))
inner = displayio.Group()
outer = displayio.Group()
outer.append(inner)
attempt("group in a group", lambda: setattr(d, "root_group", inner))
attempt("not a group", lambda: setattr(d, "root_group", 3))
print("root", d.root_group is g)
attempt("brightness range", lambda: setattr(d, "brightness", 1.5))
attempt("brightness", lambda: setattr(d, "brightness", 0.5))
print("brightness", d.brightness)
d.rotation = 90
print("rotated", d.width, d.height, d.rotation)
d.rotation = 0
b = displayio.Bitmap(32, 16, 2)
p = displayio.Palette(2)
p[1] = 0xFFFFFF
b[3, 2] = 1
g.append(displayio.TileGrid(b, pixel_shader=p))
row = bytearray(64)
print("fill_row", d.fill_row(2, row) is row, list(row[4:10]))
attempt("fill_row small", lambda: d.fill_row(0, bytearray(60)))
attempt("fill_row y", lambda: d.fill_row(16, row))
print("refresh", d.refresh())
time.sleep(0.05)
attempt("minimum rate", lambda: d.refresh(target_frames_per_second=30, minimum_frames_per_second=100))
attempt("primary", lambda: setattr(supervisor.runtime, "display", 5))
supervisor.runtime.display = d
print("primary", supervisor.runtime.display is d)
supervisor.runtime.display = None
print("primary", supervisor.runtime.display)
displayio.release_displays()
print("released", type(d).__name__)
bus = fourwire.FourWire(spi, command=board.D9, chip_select=board.D10)
d = busdisplay.BusDisplay(bus, b"", width=8, height=8, brightness_command=0x51, brightness=0.25)
print("brightness", d.brightness)
d.brightness = 0.5
print("brightness", d.brightness)
displayio.release_displays()
# A panel far wider than a band: the refresh goes in strips and bands that fit the stack.
bus = fourwire.FourWire(spi, command=board.D9, chip_select=board.D10)
d = busdisplay.BusDisplay(bus, b"", width=5000, height=4, color_depth=32, auto_refresh=False)
wide = displayio.Group()
wide.append(displayio.TileGrid(displayio.Bitmap(5000, 4, 2), pixel_shader=p))
d.root_group = wide
print("wide refresh", d.refresh())
d.rotation = -90
print("negative rotation", d.rotation, d.width, d.height, d.refresh())
displayio.release_displays()
bus = fourwire.FourWire(spi, command=board.D9, chip_select=board.D10)
d = busdisplay.BusDisplay(bus, b"", width=64, height=64, color_depth=1, SH1107_addressing=True, auto_refresh=False)
g1 = displayio.Group()
g1.append(displayio.TileGrid(displayio.Bitmap(64, 64, 2), pixel_shader=p))
d.root_group = g1
print("SH1107 refresh", d.refresh())
displayio.release_displays()
attempt("i2c missing", lambda: i2cdisplaybus.I2CDisplayBus(board.I2C(), device_address=0x3C))
bus = fourwire.FourWire(spi, chip_select=board.D10, reset=board.D8)
attempt("reset()", bus.reset)
attempt("send 9-bit", lambda: bus.send(0x2A, b"\x01\x02", toggle_every_byte=True))
displayio.release_displays()
print("done")
