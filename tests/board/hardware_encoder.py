#!/usr/bin/env python3
"""The rotary encoder turned through the control socket: 1000 detents at 1000 detents per second each way
give exactly the expected position (each edge is made once the board's handler of the previous one has
run); divisors other than 4 count every edge (1) or every other (2); a written position is counted on
from; after deinit the knob's edges reach no handler; the push switch reads through digitalio.

Usage: hardware_encoder.py <ondrel>
"""
import sys

from hardware_board import Checks, WiredRun

PROGRAM = """
import board, digitalio, rotaryio
enc = rotaryio.IncrementalEncoder(board.D2, board.D3)
print("start", enc.position, enc.divisor)
step(1)
print("after +1000", enc.position)
step(2)
print("after -1000", enc.position)
enc.position = 100
step(3)
print("after -5 from 100", enc.position)
enc.divisor = 1
step(4)
print("divisor 1 after +3", enc.position)
enc.divisor = 2
step(5)
print("divisor 2 after -3", enc.position)
enc.deinit()
step(6)
try:
    enc.position
except ValueError as e:
    print("deinit", e)
again = rotaryio.IncrementalEncoder(board.D2, board.D3, divisor=8)
print("again", again.position, again.divisor)
step(7)
print("divisor 8 after +4", again.position)
push = digitalio.DigitalInOut(board.D4)
push.switch_to_input(pull=digitalio.Pull.UP)
print("switch released", push.value)
step(8)
print("switch pressed", push.value)
step(9)
# An encoder the program drops is finalised by the collector: its handlers are gone before its memory is
# reused, so the knob's edges afterwards reach nothing.
import gc
again = None
dropped = rotaryio.IncrementalEncoder(board.D2, board.D3)
dropped = None
gc.collect()
filler = [bytearray(64) for i in range(50)]
step(10)
print("survived", len(filler))
step(11)
"""

WIRING = """
[[encoder]]
name = "knob"
pin_a = "D2"
pin_b = "D3"
switch = "D4"
"""


def main():
    ondrel = sys.argv[1]
    c = Checks()
    run = WiredRun(ondrel, PROGRAM, WIRING)
    try:
        c.equal(run.expect("start"), "0 4", "a new encoder")
        turns = [
            (1, 1000, "after +1000", "1000"),
            (2, -1000, "after -1000", "0"),
            (3, -5, "after -5 from 100", "95"),
            (4, 3, "divisor 1 after +3", "107"),
            (5, -3, "divisor 2 after -3", "101"),
        ]
        for step, detents, label, want in turns:
            run.control.request("turn", device="knob", detents=detents, rate=1000)
            run.go(step)
            c.equal(run.expect(label), want, label)
        run.control.request("turn", device="knob", detents=10, rate=1000)
        run.go(6)
        c.equal(run.expect("deinit"),
                "Object has been deinitialized and can no longer be used. Create a new object.",
                "position after deinit")
        c.equal(run.expect("again"), "0 8", "a second encoder on the same pins")
        run.control.request("turn", device="knob", detents=4, rate=1000)
        run.go(7)
        c.equal(run.expect("divisor 8 after +4"), "2", "divisor 8: two detents a count")
        c.equal(run.expect("switch released"), "True", "the push switch released")
        run.control.request("press", device="knob")
        run.go(8)
        c.equal(run.expect("switch pressed"), "False", "the push switch pressed")
        run.control.request("release", device="knob")
        run.go(9)
        run.control.request("turn", device="knob", detents=20, rate=1000)
        run.go(10)
        c.equal(run.expect("survived"), "50", "edges after the encoder was collected")
        run.go(11, last=True)
        status, rest, err = run.finish()
        c.equal(status, 0, "exit status (output %r, stderr %r)" % (rest, err))
    except Exception:
        run.kill()
        raise
    return c.report("hardware_encoder")


if __name__ == "__main__":
    sys.exit(main())
