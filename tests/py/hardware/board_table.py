# The board table: every board name names the pin the table gives, a pin prints as its first board name
# in table order (or its microcontroller name when it has none), and each bus function hands out one object.
import board
import microcontroller
from microcontroller import pin

table = [
    ("A0", pin.P0_04), ("A1", pin.P0_05), ("A2", pin.P0_06), ("A3", pin.P0_07),
    ("PUSH_BUTTON_3", pin.P0_08), ("PUSH_BUTTON_4", pin.P0_09),
    ("PUSH_BUTTON_1", pin.P0_23), ("PUSH_BUTTON_2", pin.P0_24),
    ("A4", pin.P0_25), ("A5", pin.P0_26),
    ("GREEN_LED_0", pin.P0_28), ("LED", pin.P0_28), ("LED0", pin.P0_28), ("MCUBOOT_LED0", pin.P0_28),
    ("GREEN_LED_1", pin.P0_29), ("LED1", pin.P0_29),
    ("GREEN_LED_2", pin.P0_30), ("LED2", pin.P0_30),
    ("GREEN_LED_3", pin.P0_31), ("LED3", pin.P0_31),
    ("D0", pin.P1_00), ("D1", pin.P1_01), ("D14", pin.P1_02), ("D15", pin.P1_03),
]
for n in range(2, 14):
    table.append(("D%d" % n, getattr(pin, "P1_%02d" % (n + 2))))
for name, p in table:
    if getattr(board, name) is not p:
        print("wrong pin for", name)
print(len(table), "board pin names checked")

for p in (board.LED, board.LED0, board.MCUBOOT_LED0, board.LED1, board.LED3, board.D14, board.D2, board.D13,
          board.PUSH_BUTTON_1, board.A5):
    print(repr(p))
print(pin.P0_00, pin.P0_27, pin.P1_15)
print(repr(board.board_id), board.__name__)

# microcontroller.pin holds the 48 pins of the chip, P0_00 .. P0_31 then P1_00 .. P1_15.
names = ["P0_%02d" % i for i in range(32)] + ["P1_%02d" % i for i in range(16)]
pins = [getattr(pin, n) for n in names]
print(len(pins), len(set(id(p) for p in pins)), all(type(p) is microcontroller.Pin for p in pins))

for f in (board.I2C, board.I2C1, board.ARDUINO_I2C):
    print(f() is board.I2C())
for f in (board.SPI, board.SPI4, board.ARDUINO_SPI):
    print(f() is board.SPI())
for f in (board.UART, board.UART0):
    print(f() is board.UART())
for f in (board.I2S0, board.I2S_RXTX, board.I2SOUT):
    print(f() is board.I2S0())
print(type(board.I2C()).__name__, type(board.SPI()).__name__, type(board.UART()).__name__,
      type(board.I2S0()).__name__)
