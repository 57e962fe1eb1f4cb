#!/usr/bin/env python3
"""The board's devices seen from outside through the control socket, on running boards, with programs that
use no hardware module:

- `ondrel run --control P --wait-control` powers up only once a client is connected; the status light
  (LED0 on P0_28, active low) then shows the start-up window as the main cycle makes it: four yellow
  blinks of 125 ms on and 125 ms off, seen as LED and pin events stamped with the board's ticks.
- Buttons pressed and released and input levels set from outside reach the pins; the encoder turns
  (a knob at rest leaves its pins undriven); the register chip and the TMP102 of the wiring file answer
  reads and writes from outside, the TMP102 with its datasheet's encoding; bus counters stay at zero with
  no program using the buses; UART0 takes bytes.
- Bad requests (not JSON, unknown ops and devices, wrong fields) get error replies, and the program runs
  on to its normal end undisturbed. A connected client keeps the board in real time.
- `ondrel boot` serves the control socket at $ONDREL_HOME/control.sock by default.
- A wiring file that is refused stops `ondrel run` and `ondrel boot` before power-up with FILE:LINE: reason.

Usage: control_socket.py <ondrel>
"""
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from ondrel_control import ControlClient, ControlError  # noqa: E402
from side_by_side import run_tests  # noqa: E402

ONDREL = sys.argv[1]
TIMEOUT = 60
TICKS = 32768

WIRING = """
[[i2c]]
name = "regs"
model = "registers"
address = 0x40
initial = [1, 2, 3]

[[i2c]]
name = "temp"
model = "tmp102"
address = 0x48
temperature = 21.5

[[encoder]]
name = "knob"
pin_a = "D3"
pin_b = "D4"
switch = "D5"

[[spi]]
name = "probe"
model = "spi_probe"
cs = "D10"
"""


def start_run(home, program, wiring=WIRING, extra=()):
    code = os.path.join(home, "code.py")
    with open(code, "w") as f:
        f.write(program)
    wiring_file = os.path.join(home, "wiring.toml")
    with open(wiring_file, "w") as f:
        f.write(wiring)
    sock = os.path.join(home, "control.sock")
    proc = subprocess.Popen([ONDREL, "run", code, "--wiring", wiring_file, "--control", sock, *extra],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=dict(os.environ, ONDREL_HOME=home))
    return proc, sock


def finish(proc):
    out, err = proc.communicate(timeout=TIMEOUT)
    return proc.returncode, out.decode(), err.decode()


def test_the_status_light_shows_the_start_up_window(home):
    proc, sock = start_run(home, "print('ran')\n", extra=["--wait-control"])
    try:
        with ControlClient(sock) as board:
            board.subscribe(["leds", "pins"])
            leds, pins = [], []
            for event in board.events(timeout=10):
                if event["event"] == "led" and event["device"] == "LED0":
                    leds.append(event)
                elif event["event"] == "pin" and event["pin"] == "P0_28":
                    pins.append(event)
                if len(leds) >= 8:
                    break
    except ConnectionError:
        pass
    status, out, err = finish(proc)
    assert status == 0 and out == "ran\n", (status, out, err)
    assert [e["on"] for e in leds[:8]] == [True, False] * 4, leds
    # Edge k comes 125 ms * k after the first on the board's clock (real time: a client is connected):
    # the firmware times the pattern from its start, so a loaded host may make an edge late, but what is
    # left once k * 125 ms is taken off varies by no more than the host's lateness (here 60 ms at most).
    late = [e["ticks"] - k * TICKS // 8 for k, e in enumerate(leds[:8])]
    assert max(late) - min(late) <= 60 * TICKS // 1000, ([e["ticks"] for e in leds], late)
    # The LED is on while the pin is driven low.
    assert [p["level"] for p in pins[:8]] == [0, 1] * 4, pins
    assert [p["ticks"] for p in pins[:8]] == [e["ticks"] for e in leds[:8]]


def test_buttons_pins_chips_and_the_encoder_from_outside(home):
    program = "import time\nprint('start')\ntime.sleep(3)\nprint('end')\n"
    proc, sock = start_run(home, program, extra=["--wait-control"])
    started = time.monotonic()
    with ControlClient(sock) as board:
        devices = {d["name"]: d for d in board.request("devices")["devices"]}
        assert devices["BUTTON1"] == {"name": "BUTTON1", "kind": "button", "pin": "P0_23", "active": "low"}
        assert devices["LED3"]["pin"] == "P0_31" and devices["temp"]["address"] == 0x48
        board.request("press", device="BUTTON1")
        pin = board.request("read_pin", pin="PUSH_BUTTON_1")
        assert pin["level"] == 0 and pin["outside"] == 0, pin
        board.request("release", device="BUTTON1")
        assert board.request("read_pin", pin="P0_23")["outside"] is None
        board.request("set_pin", pin="D2", level=1)
        assert board.request("read_pin", pin="P1_04")["level"] == 1
        board.request("set_pin", pin="D2", level=None)
        assert board.request("read_pin", pin="P1_04")["outside"] is None

        # The knob's contacts are open at every detent: after a turn its pins are let go again.
        reply = board.request("turn", device="knob", detents=-20, rate=1000)
        assert reply["detents"] == -20
        for name in ("D3", "D4"):
            assert board.request("read_pin", pin=name)["outside"] is None
        board.request("press", device="knob")
        assert board.request("read_pin", pin="D5")["outside"] == 0
        board.request("release", device="knob")

        assert board.request("read_registers", device="regs", register=0, count=4)["values"] == [1, 2, 3, 0]
        board.request("write_registers", device="regs", register=254, values=[7, 8])
        assert board.request("read_registers", device="regs", register=253, count=3)["values"] == [0, 7, 8]
        # TMP102 registers: temperature 21.5 C = 344 = 0x158 left-justified; configuration 0x60A0 at reset.
        assert board.request("read_registers", device="temp", register=0, count=2)["values"] == [0x1580, 0x60A0]
        board.request("set_temperature", device="temp", celsius=-25)
        time.sleep(0.3)  # the next conversion at 4 Hz
        assert board.request("read_registers", device="temp", register=0)["values"] == [0xE700]

        for bus in ("i2c", "spi", "uart"):
            assert board.request("bus_counters", bus=bus)["counters"] == {"bytes": 0, "transactions": 0, "wire_ns": 0}
        assert board.request("uart_send", data="hi")["sent"] == 2
        assert board.request("spi_transactions", device="probe")["transactions"] == []
        ticks = board.request("uptime")["ticks"]
        assert ticks > 0
    status, out, err = finish(proc)
    assert status == 0 and out == "start\nend\n", (status, out, err)
    # Real time while a client is connected: the three-second sleep took three seconds.
    assert time.monotonic() - started >= 3.0


def test_bad_requests_get_errors_and_leave_the_program_alone(home):
    program = "import time\nfor i in range(3):\n    time.sleep(0.3)\n    print(i)\n"
    proc, sock = start_run(home, program, extra=["--wait-control"])
    with ControlClient(sock) as board:
        bad = [
            ("this is not json", "the request is not JSON"),
            ('"a string"', "the request must be a JSON object"),
            ('{"op": "explode", "id": 9}', 'field "op": unknown op explode'),
            ('{"op": "press", "device": "nobody"}', 'field "device": no device named nobody'),
            ('{"op": "press", "device": "LED1"}', 'field "device": LED1 is a led, not a button or encoder'),
            ('{"op": "set_pin", "pin": "D2", "level": "high"}', 'field "level" must be 0, 1 or null'),
            ('{"op": "read_registers", "device": "regs"}', 'missing field "register"'),
            ('{"op": "turn", "device": "knob", "detents": "many"}', 'field "detents" must be an integer'),
            ("{" + "[" * 100000, "the request is longer than 65536 bytes"),
        ]
        for text, error in bad:
            reply = board.send_raw(text)
            assert reply["ok"] is False and reply["error"] == error, (text[:40], reply)
        assert board.send_raw('{"op": "explode", "id": 9}')["id"] == 9
        try:
            board.request("read_led", device="nothing")
            raise AssertionError("no error")
        except ControlError as e:
            assert str(e) == 'field "device": no device named nothing'
        assert board.request("read_led", device="LED2")["on"] is False
    status, out, err = finish(proc)
    assert status == 0 and out == "0\n1\n2\n", (status, out, err)


def test_boot_serves_the_control_socket_in_its_home(home):
    image = os.path.join(home, "flash.img")
    proc = subprocess.Popen([ONDREL, "boot", "--pty", "--flash", image, "--log", os.path.join(home, "diag.log")],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            env=dict(os.environ, ONDREL_HOME=home))
    try:
        with ControlClient(os.path.join(home, "control.sock"), connect_timeout=20) as board:
            assert board.request("read_led", device="LED0")["ok"] is True
            assert "BUTTON4" in [d["name"] for d in board.request("devices")["devices"]]
    finally:
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=TIMEOUT)


def test_a_refused_wiring_file_stops_the_command_before_power_up(home):
    code = os.path.join(home, "code.py")
    with open(code, "w") as f:
        f.write("print('must not run')\n")
    wiring = os.path.join(home, "bad.toml")
    with open(wiring, "w") as f:
        f.write('[[led]]\nname = "x"\npin = "P0_28"\n')
    for command in (["run", code], ["boot", "--pty", "--flash", os.path.join(home, "flash.img")]):
        proc = subprocess.run([ONDREL, *command, "--wiring", wiring], capture_output=True, timeout=TIMEOUT,
                              stdin=subprocess.DEVNULL, env=dict(os.environ, ONDREL_HOME=home))
        assert proc.returncode == 2, (command, proc)
        assert proc.stdout == b"", (command, proc)
        assert proc.stderr.decode() == f"ondrel: {wiring}:3: pin: pin P0_28 is already wired to LED0\n", proc
    assert not os.path.exists(os.path.join(home, "flash.img"))


if __name__ == "__main__":
    sys.exit(run_tests(globals(), "control socket"))
