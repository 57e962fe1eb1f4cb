# busio: the constructors refuse to build buses from pins, the board's buses need their lock, and slices
# and settings are checked with the documented messages. No chip is wired on this board, so every transfer
# that reaches the bus fails with OSError 5.
import array
import board
import busio


def attempt(what, f):
    try:
        r = f()
        print(what, "ok", r)
    except OSError as e:
        print(what, "OSError", e.errno)
    except Exception as e:
        print(what, type(e).__name__, e)


attempt("I2C", lambda: busio.I2C(board.D15, board.D14))
attempt("I2C keywords", lambda: busio.I2C(board.D15, board.D14, frequency=400000, timeout=10))
attempt("I2C scl", lambda: busio.I2C(3, board.D14))
attempt("I2C sda", lambda: busio.I2C(board.D15, None))
attempt("SPI", lambda: busio.SPI(board.D13, board.D11, board.D12))
attempt("SPI MISO only", lambda: busio.SPI(board.D13, MISO=board.D12))
attempt("SPI no data pin", lambda: busio.SPI(board.D13))
attempt("SPI clock", lambda: busio.SPI("D13", board.D11))
attempt("SPI mosi", lambda: busio.SPI(board.D13, 11))
attempt("SPI miso", lambda: busio.SPI(board.D13, board.D11, 12))
attempt("UART", lambda: busio.UART())
attempt("UART pins", lambda: busio.UART(board.D1, board.D0, baudrate=9600))
try:
    busio.UART()
except NotImplementedError as e:
    print("UART args", e.args)
print("UART members", [m for m in ("read", "write", "readline", "deinit", "baudrate") if hasattr(busio.UART, m)])

i2c = board.I2C()
buf = bytearray(4)
for name, f in (("scan", lambda: i2c.scan()), ("probe", lambda: i2c.probe(0x40)),
                ("readfrom_into", lambda: i2c.readfrom_into(0x40, buf)),
                ("writeto", lambda: i2c.writeto(0x40, b"\x01")),
                ("writeto_then_readfrom", lambda: i2c.writeto_then_readfrom(0x40, b"\x01", buf))):
    attempt("unlocked I2C " + name, f)

print("try_lock", i2c.try_lock(), i2c.try_lock())
attempt("scan", lambda: i2c.scan())
attempt("probe", lambda: i2c.probe(0x140))
attempt("writeto", lambda: i2c.writeto(0x40, b"\x01\x02"))
attempt("address-only writeto", lambda: i2c.writeto(0x40, b""))
attempt("empty read", lambda: i2c.readfrom_into(0x40, bytearray(0)))
attempt("empty in_buffer", lambda: i2c.writeto_then_readfrom(0x40, b"\x01", bytearray(0)))
# Slices in elements of the buffer's type: an empty slice is refused before the bus is used; any other
# reaches the bus (and fails there). The lengths are those of Python's slices for these bounds.
for start, end in ((0, 4), (3, 4), (-1, 2 ** 31 - 1), (-10, 2 ** 31 - 1), (2, 1), (4, 9), (1, -3), (0, -4),
                   (-2, -1), (5, 2 ** 31 - 1)):
    expect = len(bytearray(4)[start:end])
    attempt("slice %d:%d (%d)" % (start, end, expect), lambda: i2c.readfrom_into(0x40, buf, start=start, end=end))
words = array.array("H", [1, 2, 3])
attempt("array slice 3:", lambda: i2c.readfrom_into(0x40, words, start=3))
attempt("array slice 2:", lambda: i2c.readfrom_into(0x40, words, start=2))
attempt("in slice", lambda: i2c.writeto_then_readfrom(0x40, b"\x01", buf, in_start=2, in_end=2))
with i2c as bus:
    print("with I2C", bus is i2c)
print("still locked", i2c.try_lock())
i2c.unlock()
i2c.unlock()
i2c.unlock()
attempt("after unlock", lambda: i2c.scan())

spi = board.SPI()
for name, f in (("configure", lambda: spi.configure()), ("write", lambda: spi.write(b"\x01")),
                ("readinto", lambda: spi.readinto(buf)),
                ("write_readinto", lambda: spi.write_readinto(b"\x01", bytearray(1)))):
    attempt("unlocked SPI " + name, f)
print("try_lock", spi.try_lock())
for kw in ({"bits": 10}, {"bits": 7}, {"polarity": 2}, {"polarity": -1}, {"phase": 2}, {"phase": -1}):
    attempt("configure %s" % list(kw.items()), lambda: spi.configure(**kw))
spi.configure(baudrate=250000, polarity=1, phase=1, bits=9)
print("frequency", spi.frequency)
spi.configure()
print("frequency", spi.frequency)
attempt("slices 4 and 3", lambda: spi.write_readinto(bytearray(4), bytearray(3)))
attempt("slices 4 and 3 by bounds", lambda: spi.write_readinto(bytearray(6), bytearray(4), out_start=1, out_end=5,
                                                                  in_end=3))
# Equal byte lengths reach the bus (whether a chip answers is not this program's concern).
try:
    spi.write_readinto(bytearray(4), array.array("H", [0, 0, 0]), in_end=2)
    print("array slices of 4 bytes reach the bus")
except OSError:
    print("array slices of 4 bytes reach the bus")
attempt("empty write", lambda: spi.write(b"", start=0))
attempt("empty readinto", lambda: spi.readinto(bytearray(3), start=3))
attempt("empty write_readinto", lambda: spi.write_readinto(b"", bytearray(0)))
spi.unlock()
