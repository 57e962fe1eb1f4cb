#!/usr/bin/env python3
"""Synthesizer, MIDI track and echo through the I2S output end to end: programs play through board.I2S0()
on `ondrel run --audio FILE`, and the WAV file the simulated codec writes (16-bit stereo; a mono source on
both channels) is compared frame by frame with the model of the fixed-point arithmetic in
tests/unit/synthio/model.py, which renders the same sources buffer by buffer.

Usage: synth_audio.py <ondrel>
"""
import array
import os
import subprocess
import sys
import tempfile
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "unit", "synthio"))
import model  # noqa: E402

ONDREL = sys.argv[1]
failures = []


def run(program, timeout=60):
    with tempfile.TemporaryDirectory() as d:
        code = os.path.join(d, "code.py")
        with open(code, "w") as f:
            f.write(program)
        p = subprocess.run([ONDREL, "run", code, "--audio", os.path.join(d, "out.wav")], capture_output=True,
                           timeout=timeout)
        with wave.open(os.path.join(d, "out.wav")) as w:
            rate = w.getframerate()
            samples = array.array("h", w.readframes(w.getnframes()))
        return p.stdout.decode(), rate, [(samples[i], samples[i + 1]) for i in range(0, len(samples), 2)]


def model_frames(source, buffers):
    out = []
    for _ in range(buffers):
        _, samples = source.get_buffer()
        out += samples
    return out


def check(what, program, source, rate, buffers):
    out, got_rate, got = run(program)
    want = [(s, s) for s in model_frames(source, buffers)]
    n = min(len(got), len(want))
    problems = []
    if got_rate != rate:
        problems.append(f"rate {got_rate}")
    if n < len(want) // 2:
        problems.append(f"only {len(got)} frames")
    if got[:n] != want[:n]:
        k = next(i for i in range(n) if got[i] != want[i])
        problems.append(f"frame {k}: {got[k:k + 3]} expected {want[k:k + 3]}")
    if problems:
        failures.append(what)
        print("FAIL", what, "; ".join(problems), out)
    else:
        print("ok  ", what, f"({n} frames)")


synth = model.Synth(sample_rate=11025, envelope=model.Envelope(attack_time=0.05, release_time=0.1))
synth.press(57)
synth.press(model.Note(330, filter=model.Biquad(model.Biquad.LOW_PASS, 700)))
check("a Synthesizer with a Note, envelope and filter", """\
import board, synthio, time
out = board.I2S0()
s = synthio.Synthesizer(sample_rate=11025, envelope=synthio.Envelope(attack_time=0.05, release_time=0.1))
s.press((57, synthio.Note(330, filter=synthio.Biquad(synthio.FilterMode.LOW_PASS, 700))))
out.play(s)
time.sleep(0.6)
out.stop()
""", synth, 11025, 20)

track = bytes([0x00, 0x90, 60, 64, 0x40, 0x90, 67, 64, 0x40, 0x80, 60, 0, 0x20, 0x80, 67, 0, 0x00, 0xFF, 0x2F, 0])
check("a MidiTrack read by from_file from the drive", f"""\
import board, synthio, time
with open("/song.mid", "wb") as f:
    f.write(b"MThd\\x00\\x00\\x00\\x06\\x00\\x00\\x00\\x01\\x00\\x30MTrk" + bytes([0, 0, 0, {len(track)}]) + {track!r})
out = board.I2S0()
with open("/song.mid", "rb") as f:
    t = synthio.from_file(f, sample_rate=8000)
out.play(t)
time.sleep(1.5)
print(out.playing)
""", model.MidiTrack(track, 2 * 0x30, sample_rate=8000), 8000, 12)

check("an echo of a note, played by the output", """\
import array, audiocore, audiodelays, board, time
out = board.I2S0()
tone = audiocore.RawSample(array.array("h", [9000, 12000, 3000, -8000, -11000, -2000] * 40), sample_rate=8000)
e = audiodelays.Echo(max_delay_ms=100, delay_ms=60, decay=0.6, mix=0.4, sample_rate=8000, freq_shift=False)
e.play(tone)
out.play(e)
time.sleep(0.8)
out.stop()
""", model.Echo([9000, 12000, 3000, -8000, -11000, -2000] * 40, max_delay_ms=100, delay_ms=60, decay=0.6, mix=0.4,
                sample_rate=8000, freq_shift=False), 8000, 10)



class AtFullLevel:
    """A mono mixer voice at level 1: gain 32768, each sample scaled by 32768 / 32767.0 in single precision."""

    def __init__(self, source):
        self.source = source

    def get_buffer(self):
        result, samples = self.source.get_buffer()
        gain = model.f32(32768 / 32767.0)
        return result, [model.clamp(int(model.f32(gain * v)), -32768, 32767) for v in samples]


check("an echo played by a mixer", """\
import array, audiocore, audiodelays, audiomixer, board, time
out = board.I2S0()
tone = audiocore.RawSample(array.array("h", [20000, -20000, 5000, 0] * 50), sample_rate=8000)
e = audiodelays.Echo(max_delay_ms=50, delay_ms=40, decay=0.9, mix=0.7, sample_rate=8000, freq_shift=True)
m = audiomixer.Mixer(channel_count=1, sample_rate=8000)
e.play(tone)
m.voice[0].play(e)
out.play(m)
time.sleep(0.8)
out.stop()
""", AtFullLevel(model.Echo([20000, -20000, 5000, 0] * 50, max_delay_ms=50, delay_ms=40, decay=0.9, mix=0.7,
                            sample_rate=8000, freq_shift=True)), 8000, 10)

if failures:
    sys.exit(1)
print("all synthesized output matches")
