#!/usr/bin/env python3
"""Underruns of the I2S output while it plays twelve notes with an envelope and a filter, and an echo, for
three seconds of real time at 22.05 and 44.1 kHz on the simulated board (`ondrel run --real-time --audio`);
the codec's count comes from the board's diagnostic log. The host CPython's reference for the same work is
synthio_bench's (it computes one such buffer far slower than it lasts). Use a -DCMAKE_BUILD_TYPE=Release build.
Usage: synthio_underruns.py --ondrel BUILD/sim/host/ondrel"""
import argparse
import os
import re
import subprocess
import tempfile

NOTES = """\
import board, synthio, time
out = board.I2S0()
s = synthio.Synthesizer(sample_rate={rate}, envelope=synthio.Envelope(attack_time=0.01, sustain_level=0.8))
s.press([synthio.Note(220 + 37 * k, filter=synthio.Biquad(synthio.FilterMode.LOW_PASS, 1200 + 50 * k))
         for k in range(12)])
out.play(s)
time.sleep(3)
out.stop()
"""

ECHO = """\
import array, audiocore, audiodelays, board, time
out = board.I2S0()
tone = audiocore.RawSample(array.array("h", [(k * 2654435761) % 40000 - 20000 for k in range(1024)]),
    sample_rate={rate})
e = audiodelays.Echo(max_delay_ms=500, delay_ms=250, decay=0.7, mix=0.5, sample_rate={rate})
e.play(tone, loop=True)
out.play(e)
time.sleep(3)
out.stop()
"""


def run(ondrel, program):
    with tempfile.TemporaryDirectory() as d:
        code = os.path.join(d, "code.py")
        with open(code, "w") as f:
            f.write(program)
        log = os.path.join(d, "diag.log")
        subprocess.run([ondrel, "run", code, "--real-time", "--audio", os.path.join(d, "out.wav"), "--log", log],
                       capture_output=True, timeout=60, check=False)
        with open(log) as f:
            m = re.search(r"i2s: (\d+) frames in (\d+) blocks, (\d+) underruns", f.read())
        return m.groups() if m else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ondrel", required=True)
    args = ap.parse_args()
    for name, program in (("12 notes with envelope and filter", NOTES), ("echo", ECHO)):
        for rate in (22050, 44100):
            r = run(args.ondrel, program.format(rate=rate))
            if r is None:
                print(f"{name} at {rate} Hz: no I2S summary in the log")
            else:
                frames, blocks, underruns = r
                print(f"{name} at {rate} Hz, 3 s real time: {frames} frames in {blocks} blocks, {underruns} underruns")


main()
