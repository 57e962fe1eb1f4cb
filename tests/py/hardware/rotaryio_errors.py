# rotaryio.IncrementalEncoder: its arguments, position and divisor, and the deinitialised object.
import board
import rotaryio


def attempt(what, f):
    try:
        print(what, "ok", f())
    except Exception as e:
        print(what, type(e).__name__, e)


attempt("pin_a", lambda: rotaryio.IncrementalEncoder(5, board.D3))
attempt("pin_b", lambda: rotaryio.IncrementalEncoder(board.D2, None))
attempt("one pin", lambda: rotaryio.IncrementalEncoder(board.D2))

enc = rotaryio.IncrementalEncoder(board.D2, board.D3)
print(enc.position, enc.divisor)
enc.position = -7
enc.divisor = 2
print(enc.position, enc.divisor)
# The divisor is kept as a signed 8-bit value.
enc.divisor = 200
print(enc.divisor)
enc.deinit()
enc.deinit()
for name, f in (("position", lambda: enc.position), ("divisor", lambda: enc.divisor),
                ("set position", lambda: setattr(enc, "position", 1)),
                ("set divisor", lambda: setattr(enc, "divisor", 1)), ("enter", lambda: enc.__enter__())):
    attempt("after deinit " + name, f)
with rotaryio.IncrementalEncoder(board.D2, board.D3, divisor=1) as e2:
    print("in with", e2.position, e2.divisor)
attempt("after with", lambda: e2.position)
