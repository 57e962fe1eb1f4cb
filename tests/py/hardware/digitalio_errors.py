# DigitalInOut: what each direction allows, the values read and written, and every message for the
# mistakes a program makes.
import board
import digitalio
from digitalio import DigitalInOut, Direction, Pull, DriveMode


def attempt(what, f):
    try:
        f()
        print(what, "ok")
    except Exception as e:
        print(what, type(e).__name__, e)


print(Direction.INPUT, Direction.OUTPUT, Pull.UP, Pull.DOWN, DriveMode.PUSH_PULL, DriveMode.OPEN_DRAIN)

attempt("no pin", lambda: DigitalInOut(5))
attempt("pin name", lambda: DigitalInOut("D2"))
attempt("two args", lambda: DigitalInOut(board.D2, board.D3))
attempt("keyword", lambda: DigitalInOut(pin=board.D2))

io = DigitalInOut(board.D2)
# No pin is ever in use: a second object on the same pin is made.
other = DigitalInOut(board.D2)
print("second object on D2", type(other).__name__)
print(io.direction, io.pull, io.value)

io.switch_to_input(pull=Pull.UP)
print(io.pull, io.value)
io.pull = Pull.DOWN
print(io.pull, io.value)
io.pull = None
print(io.pull)
attempt("pull int", lambda: io.switch_to_input(pull=1))
attempt("pull str", lambda: setattr(io, "pull", "UP"))
attempt("pull direction", lambda: io.switch_to_input(Direction.INPUT))
attempt("value on input", lambda: setattr(io, "value", True))
attempt("drive_mode read on input", lambda: io.drive_mode)
attempt("drive_mode set on input", lambda: setattr(io, "drive_mode", DriveMode.PUSH_PULL))

io.switch_to_output(value=True)
print(io.direction, io.drive_mode, io.value)
for v in (0, [], "x", None, 2):
    io.value = v
    print(repr(v), io.value)
attempt("pull read on output", lambda: io.pull)
attempt("pull set on output", lambda: setattr(io, "pull", Pull.UP))
io.switch_to_output(True, DriveMode.OPEN_DRAIN)
print(io.drive_mode, io.value)
io.drive_mode = DriveMode.PUSH_PULL
print(io.drive_mode)
# Any object but DriveMode.OPEN_DRAIN is push-pull.
io.switch_to_output(False, 5)
print(io.drive_mode, io.value)

io.direction = Direction.INPUT
print(io.direction, io.pull)
io.direction = Direction.OUTPUT
print(io.direction, io.drive_mode, io.value)
for bad in (0, 1, "OUTPUT", None, Pull.UP):
    attempt("direction %r" % (bad,), lambda: setattr(io, "direction", bad))

io.deinit()
io.deinit()
for name, f in (("value", lambda: io.value), ("direction", lambda: io.direction),
                ("set value", lambda: setattr(io, "value", 1)), ("pull", lambda: io.pull),
                ("switch_to_input", lambda: io.switch_to_input()),
                ("switch_to_output", lambda: io.switch_to_output()), ("enter", lambda: io.__enter__())):
    attempt("after deinit " + name, f)

with DigitalInOut(board.D4) as led:
    led.switch_to_output(True)
    print("in with", led.value)
attempt("after with", lambda: led.value)
