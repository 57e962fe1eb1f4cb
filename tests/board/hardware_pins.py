#!/usr/bin/env python3
"""Pins seen from outside the board: a blink of board.LED1 appears on the control socket as timed level
changes of its pin and its LED, stamped with the board's clock; buttons pressed through the control socket
are read by digitalio with each pull.

Usage: hardware_pins.py <ondrel>
"""
import sys

from hardware_board import TICKS_PER_SECOND, Checks, WiredRun

PROGRAM = """
import board, digitalio, time
led = digitalio.DigitalInOut(board.LED1)
led.switch_to_output(value=True)
print("blink")
for i in range(6):
    led.value = not led.value
    time.sleep(0.1)
print("blinked")
low = digitalio.DigitalInOut(board.PUSH_BUTTON_1)
high = digitalio.DigitalInOut(board.D5)
for pull in (digitalio.Pull.UP, digitalio.Pull.DOWN, None):
    low.switch_to_input(pull=pull)
    high.switch_to_input(pull=pull)
    print("released", pull, low.value, high.value)
    step(1)
    print("pressed", pull, low.value, high.value)
    step(2)
"""

# The DK's buttons (BUTTON1 on P0_23) are active low; one more button closes to the supply.
WIRING = """
[[button]]
name = "HIGH"
pin = "D5"
active = "high"
"""

BLINK_PERIOD = 0.1
HALF_PERIOD_TICKS = BLINK_PERIOD * TICKS_PER_SECOND


def main():
    ondrel = sys.argv[1]
    c = Checks()
    run = WiredRun(ondrel, PROGRAM, WIRING)
    try:
        run.control.subscribe(["pins", "leds"])
        run.expect("blinked")
        events = list(run.control.events(timeout=0.5))
        pin_changes = [e for e in events if e["event"] == "pin" and e["pin"] == "P0_29"]
        led_changes = [e for e in events if e["event"] == "led" and e["device"] == "LED1"]
        # The last six changes are the program's toggles from off (the pin high, the LED dark).
        c.equal([e["level"] for e in pin_changes[-6:]], [0, 1, 0, 1, 0, 1], "P0_29 levels of the blink")
        c.equal([e["on"] for e in led_changes[-6:]], [True, False, True, False, True, False], "LED1 of the blink")
        stamps = [e["ticks"] for e in pin_changes[-6:]]
        gaps = [b - a for a, b in zip(stamps, stamps[1:])]
        # Each sleep lasts at least its time on the board's clock; the board runs in real time while a
        # client is connected, so a change may come somewhat later, never sooner.
        c.check(len(gaps) == 5 and all(HALF_PERIOD_TICKS - 1 <= g <= HALF_PERIOD_TICKS * 1.5 for g in gaps),
                "blink intervals of %d ticks: %r" % (HALF_PERIOD_TICKS, gaps))
        c.equal([e["ticks"] for e in led_changes[-6:]], stamps, "LED changes stamped as the pin changes")
        c.check(all(e["pin"] != "P0_29" for e in events if e["event"] == "pin" and e not in pin_changes),
                "no other pin reported as P0_29")

        # A released button is not driven: the pull decides (without a pull the simulated input reads 0,
        # where a real one would float). A pressed DK button drives its pin low, the HIGH button high.
        want = {
            "digitalio.Pull.UP": ("True True", "False True"),
            "digitalio.Pull.DOWN": ("False False", "False True"),
            "None": ("False False", "False True"),
        }
        for pull in ("digitalio.Pull.UP", "digitalio.Pull.DOWN", "None"):
            c.equal(run.expect("released " + pull), want[pull][0], "released with pull " + pull)
            run.control.request("press", device="BUTTON1")
            run.control.request("press", device="HIGH")
            run.go(1)
            c.equal(run.expect("pressed " + pull), want[pull][1], "pressed with pull " + pull)
            run.control.request("release", device="BUTTON1")
            run.control.request("release", device="HIGH")
            run.go(2, last=pull == "None")
        status, rest, err = run.finish()
        c.equal(status, 0, "exit status (stderr %r)" % err)
    except Exception:
        run.kill()
        raise
    return c.report("hardware_pins")


if __name__ == "__main__":
    sys.exit(main())
