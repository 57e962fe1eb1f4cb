#!/usr/bin/env python3
"""The I2S output stops when a program run ends: a booted board whose code.py leaves a looping sample
playing sends no more frames once the run is over (the control socket's read_audio shows the stream
stopped, its frame count no longer growing), and the next run finds the output idle and can play again.

Usage: audio_reset.py <ondrel>
"""
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from main_cycle import PROMPT, Board  # noqa: E402
from ondrel_control import ControlClient  # noqa: E402

CODE = """\
import array, audiocore, board, time
out = board.I2S0()
print("before", out.playing)
out.play(audiocore.RawSample(array.array("h", [900, -900] * 400), channel_count=2, sample_rate=8000), loop=True)
time.sleep(0.5)
print("left playing", out.playing)
"""


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="ondrel-audio-") as home:
        sock = os.path.join(home, "control.sock")
        b = Board(home, {"code.py": CODE}, boot_args=["--audio", os.path.join(home, "out.wav"), "--control", sock])
        try:
            b.expect("before False")
            b.expect("left playing True")
            b.expect(PROMPT)
            with ControlClient(sock) as client:
                first = client.request("read_audio")
                time.sleep(0.5)
                later = client.request("read_audio")
            if first["running"] or later["frames"] != first["frames"] or first["frames"] == 0:
                failures.append(f"the output went on after the run: {first} then {later}")
            b.send(b"\x04")  # reload: the program runs again and finds the output idle
            b.expect("before False")
            b.expect("left playing True")
        except Exception:
            # What the board said on its way down, if it went down.
            if b.proc.poll() is not None:
                print(b.proc.stderr.read().decode(errors="replace")[-4000:])
                with open(b.log, errors="replace") as log:
                    print(log.read()[-4000:])
            raise
        finally:
            if b.proc.poll() is None:
                b.power_off()
    for f in failures:
        print("FAIL", f)
    if failures:
        sys.exit(1)
    print("audio reset: the output stops at the end of every run")


main()
