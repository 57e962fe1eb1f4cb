# I2CDevice and SPIDevice call their bus's methods by name: a bus written in Python records what they ask
# of it, which must be what the bus helpers are documented to send.
import board
import digitalio
from quenmark_bus_device.i2c_device import I2CDevice
from quenmark_bus_device.spi_device import SPIDevice


class RecordingI2C:
    def __init__(self, answers=True, busy=0):
        self.log = []
        self.answers = answers
        self.busy = busy

    def try_lock(self):
        if self.busy:
            self.busy -= 1
            self.log.append("try_lock busy")
            return False
        self.log.append("try_lock")
        return True

    def unlock(self):
        self.log.append("unlock")

    def probe(self, address):
        self.log.append("probe 0x%02x" % address)
        return self.answers

    def readfrom_into(self, address, buffer, **kw):
        self.log.append("readfrom_into 0x%02x %d %s" % (address, len(buffer), sorted(kw.items())))

    def writeto(self, address, buffer, **kw):
        self.log.append("writeto 0x%02x %r %s" % (address, bytes(buffer), sorted(kw.items())))

    def writeto_then_readfrom(self, address, out_buffer, in_buffer, **kw):
        self.log.append("writeto_then_readfrom 0x%02x %r %d %s" % (address, bytes(out_buffer), len(in_buffer),
                                                                  sorted(kw.items())))

    def show(self):
        for line in self.log:
            print(" ", line)
        self.log = []


bus = RecordingI2C(busy=2)
dev = I2CDevice(bus, 0x148)
print("probed")
bus.show()
with dev as d:
    print("enter returns the device", d is dev)
    d.readinto(bytearray(3))
    d.readinto(bytearray(3), start=1, end=2)
    d.write(b"\x10\x20")
    d.write(b"\x10\x20", end=-1)
    d.write_then_readinto(b"\x05", bytearray(2))
    d.write_then_readinto(b"\x05\x06", bytearray(4), out_start=1, out_end=2, in_start=1, in_end=3)
    d.write_then_readinto(b"\x05", bytearray(2), in_end=1)
bus.show()
dev = I2CDevice(bus, 0x30, probe=False)
print("not probed")
bus.show()
for address in (0x1F, 0x40, 0x7F):
    try:
        I2CDevice(RecordingI2C(answers=False), address)
    except ValueError as e:
        print("ValueError", e)


class FailingProbe(RecordingI2C):
    def probe(self, address):
        raise OSError(5)


failing = FailingProbe()
try:
    I2CDevice(failing, 0x10)
except OSError as e:
    print("OSError", e.errno)
failing.show()
# The board's bus with nothing wired: no device answers.
try:
    I2CDevice(board.I2C(), 0x48)
except ValueError as e:
    print("board bus:", e)


class RecordingSPI:
    def __init__(self, cs=None):
        self.log = []
        self.cs = cs

    def level(self):
        return "" if self.cs is None else " cs=%d" % self.cs.value

    def try_lock(self):
        self.log.append("try_lock" + self.level())
        return True

    def unlock(self):
        self.log.append("unlock" + self.level())

    def configure(self, **kw):
        self.log.append("configure %s%s" % (sorted(kw.items()), self.level()))

    def write(self, buffer):
        self.log.append("write %r%s" % (bytes(buffer), self.level()))

    def show(self):
        for line in self.log:
            print(" ", line)
        self.log = []


cs = digitalio.DigitalInOut(board.D10)
spi = RecordingSPI(cs)
dev = SPIDevice(spi, cs, baudrate=4000000, polarity=1, phase=0, extra_clocks=9)
print("chip select", cs.direction, cs.drive_mode, cs.value)
with dev as s:
    print("enter returns the bus", s is spi, "cs", cs.value)
spi.show()
for clocks in (0, 1, 8, 16, 17):
    bus = RecordingSPI()
    with SPIDevice(bus, extra_clocks=clocks):
        pass
    print("extra_clocks", clocks, "writes", sum(1 for line in bus.log if line.startswith("write")))
bus.show()

# An active-high chip select: the inactive level is low.
high = digitalio.DigitalInOut(board.D9)
spi = RecordingSPI(high)
dev = SPIDevice(spi, high, cs_active_value=True)
print("active-high chip select idles", high.value)
with dev:
    print("selected", high.value)
print("deselected", high.value)
spi.show()

for bad in (5, board.D10, "cs"):
    try:
        SPIDevice(RecordingSPI(), bad)
    except TypeError as e:
        print("TypeError", e)

# A chip select deinitialised before construction, before entering or inside the transaction: the error
# leaves the bus unlocked.
spi = RecordingSPI()
cs.deinit()
try:
    SPIDevice(spi, cs)
except ValueError as e:
    print("construct:", e)
late = digitalio.DigitalInOut(board.D8)
dev = SPIDevice(spi, late)
late.deinit()
try:
    with dev:
        print("entered")
except ValueError as e:
    print("enter:", e)
inside = digitalio.DigitalInOut(board.D7)
dev = SPIDevice(spi, inside)
try:
    with dev:
        inside.deinit()
except ValueError as e:
    print("exit:", e)
spi.show()
