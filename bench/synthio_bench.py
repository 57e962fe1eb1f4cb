#!/usr/bin/env python3
"""The host CPython's figures for synthio_bench: microseconds per 256-frame buffer of the model of the
synthesizer's and the echo's arithmetic (tests/unit/synthio/model.py) on the sources synthio_bench times.
Usage: synthio_bench.py note|echo|echo_tape   (prints one number)"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "unit", "synthio"))
import model  # noqa: E402


def source(item):
    if item == "note":
        s = model.Synth(sample_rate=22050, envelope=model.Envelope(attack_time=0.01, decay_time=0.05,
                                                                  release_time=0.2, sustain_level=0.8))
        s.press(model.Note(220, filter=model.Biquad(model.Biquad.LOW_PASS, 1200, Q=1.1)))
        return s
    tone = [(k * 2654435761) % 40000 - 20000 for k in range(1024)]
    return model.Echo(tone * 10000, max_delay_ms=500, delay_ms=250, decay=0.7, mix=0.5, buffer_size=512,
                      sample_rate=22050, freq_shift=item == "echo_tape")


src = source(sys.argv[1])
n = 0
t0 = time.perf_counter()
while time.perf_counter() - t0 < 0.5 or n < 3:
    src.get_buffer()
    n += 1
print((time.perf_counter() - t0) / n * 1e6)
