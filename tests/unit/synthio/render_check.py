#!/usr/bin/env python3
"""Renders of synthio sources and the echo on the board's code (synthio_render), compared sample by sample
with model.py, and spectral checks of longer renders. Usage: render_check.py SYNTHIO_RENDER"""
import cmath
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model  # noqa: E402

RENDER = sys.argv[1]


def render(program, split=False):
    with tempfile.NamedTemporaryFile('w', suffix='.py', delete=False) as f:
        f.write(program)
        path = f.name
    try:
        out = subprocess.run([RENDER, path] + (['split'] if split else []), capture_output=True, text=True,
                             timeout=120)
    finally:
        os.unlink(path)
    if out.returncode != 0:
        raise AssertionError('render failed: ' + out.stdout + out.stderr)
    buffers = []
    for line in out.stdout.splitlines():
        head, _, rest = line.partition(':')
        buffers.append((int(head), [int(v) for v in rest.split()]))
    return buffers


failures = []


def compare(name, got, want):
    if not any(v for _, b in want for v in b):
        failures.append(f'{name}: the expected render is silent, so it shows nothing')
        return
    if len(got) != len(want):
        failures.append(f'{name}: {len(got)} buffers, expected {len(want)}')
        return
    for i, ((gr, gs), (wr, ws)) in enumerate(zip(got, want)):
        if gr != wr:
            failures.append(f'{name}: buffer {i} answered {gr}, expected {wr}')
            return
        if gs != ws:
            k = next((k for k in range(min(len(gs), len(ws))) if gs[k] != ws[k]), min(len(gs), len(ws)))
            failures.append(f'{name}: buffer {i} differs at sample {k} of {len(ws)}: '
                            f'{gs[k:k + 4]} expected {ws[k:k + 4]}')
            return
    print(f'ok   {name}: {sum(len(s) for _, s in want)} samples')


def model_buffers(source, n, before=None):
    out = []
    for i in range(n):
        if before:
            before(i)
        out.append(source.get_buffer())
    return out


SINE = [round(32767 * math.sin(2 * math.pi * i / 64)) for i in range(64)]
SAW = [round(-32767 + 65534 * i / 99) for i in range(100)]
TRI = [round(32767 * (1 - abs(2 * i / 49 - 1))) for i in range(50)]
BOARD_TABLES = f'''
import array
SINE = array.array('h', {SINE})
SAW = array.array('h', {SAW})
TRI = array.array('h', {TRI})
'''

# ---- one note ----
program = '''
import synthio
source = synthio.Synthesizer(sample_rate=8000)
buffers = 4
def before(i):
    if i == 0:
        source.press(69)
'''
s = model.Synth(sample_rate=8000)
compare('one MIDI note, default square wave', render(program),
        model_buffers(s, 4, lambda i: i == 0 and s.press(69)))

# ---- envelope phases: attack, decay, sustain, release, the slot emptied ----
program = '''
import synthio
env = synthio.Envelope(attack_time=0.1, decay_time=0.05, release_time=0.1, attack_level=0.8, sustain_level=0.5)
source = synthio.Synthesizer(sample_rate=8000, envelope=env)
own = synthio.Note(300, envelope=synthio.Envelope(attack_time=0.02, release_time=0.3))
buffers = 22
def before(i):
    if i == 0:
        source.press(60)
    if i == 3:
        source.press(own)
    if i == 12:
        source.release((60, own))
'''
env = model.Envelope(attack_time=0.1, decay_time=0.05, release_time=0.1, attack_level=0.8, sustain_level=0.5)
s = model.Synth(sample_rate=8000, envelope=env)
own = model.Note(300, envelope=model.Envelope(attack_time=0.02, release_time=0.3))


def before(i):
    if i == 0:
        s.press(60)
    if i == 3:
        s.press(own)
    if i == 12:
        s.release(60)
        s.release(own)


compare('envelope phases of two notes, own and shared envelopes', render(program), model_buffers(s, 22, before))

# ---- LFOs on pitch and amplitude, stereo with panning ----
program = BOARD_TABLES + '''
import synthio
source = synthio.Synthesizer(sample_rate=11025, channel_count=2)
note = synthio.Note(440, waveform=SINE, panning=0.3,
    bend=synthio.LFO(rate=5, scale=0.1), amplitude=synthio.LFO(rate=3, scale=0.4, offset=0.5))
buffers = 12
def before(i):
    if i == 0:
        source.press(note)
'''
s = model.Synth(sample_rate=11025, channel_count=2, clock=model.Clock())
note = model.Note(440, waveform=SINE, panning=0.3, bend=model.LFO(rate=5, scale=0.1),
                  amplitude=model.LFO(rate=3, scale=0.4, offset=0.5))
compare('LFO on bend and amplitude, stereo panning', render(program),
        model_buffers(s, 12, lambda i: i == 0 and s.press(note)))

# ---- filters ----
for mode, mname in ((model.Biquad.LOW_PASS, 'LOW_PASS'), (model.Biquad.HIGH_PASS, 'HIGH_PASS'),
                    (model.Biquad.BAND_PASS, 'BAND_PASS'), (model.Biquad.NOTCH, 'NOTCH')):
    program = BOARD_TABLES + f'''
import synthio
source = synthio.Synthesizer(sample_rate=11025)
f = synthio.Biquad(synthio.FilterMode.{mname}, 900, Q=1.3)
note = synthio.Note(330, waveform=SAW, filter=f)
buffers = 6
def before(i):
    if i == 0:
        source.press(note)
    if i == 3:
        f.frequency = 2000
'''
    s = model.Synth(sample_rate=11025)
    f = model.Biquad(mode, 900, Q=1.3)
    note = model.Note(330, waveform=SAW, filter=f)

    def before(i):
        if i == 0:
            s.press(note)
        if i == 3:
            f.f0 = 2000

    compare(f'{mname} biquad on a sawtooth, frequency changed while sounding', render(program),
            model_buffers(s, 6, before))

# ---- ring modulation and loop points ----
program = BOARD_TABLES + '''
import synthio
source = synthio.Synthesizer(sample_rate=11025)
note = synthio.Note(300, waveform=SAW, waveform_loop_start=20, waveform_loop_end=70,
    ring_frequency=77, ring_waveform=TRI, ring_bend=0.5, bend=-0.25)
buffers = 5
def before(i):
    if i == 0:
        source.press(note)
'''
s = model.Synth(sample_rate=11025)
note = model.Note(300, waveform=SAW, waveform_loop_start=20, waveform_loop_end=70, ring_frequency=77,
                  ring_waveform=TRI, ring_bend=0.5, bend=-0.25)
compare('ring modulation, loop points, static bends', render(program),
        model_buffers(s, 5, lambda i: i == 0 and s.press(note)))

# ---- a format-0 MIDI file with one track, made by hand ----


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)


division = 96  # ticks per quarter note; the reader's tempo is 2 x division ticks per second
events = (vlq(0) + bytes([0x90, 60, 100]) + vlq(96) + bytes([0x91, 64, 90]) + vlq(48) + bytes([0x80, 60, 0])
          + vlq(200) + bytes([0x81, 64, 0]) + vlq(30) + bytes([0xFF, 0x2F, 0x00]))
midi_file = b'MThd' + (6).to_bytes(4, 'big') + (0).to_bytes(2, 'big') + (1).to_bytes(2, 'big') \
    + division.to_bytes(2, 'big') + b'MTrk' + len(events).to_bytes(4, 'big') + events
track = midi_file[22:]
program = f'''
import synthio
source = synthio.MidiTrack({track!r}, {2 * division}, sample_rate=8000)
buffers = 40
'''
compare('format-0 MIDI track: note on, note off, end of track', render(program),
        model_buffers(model.MidiTrack(track, 2 * division, sample_rate=8000), 40))

# A data byte where a status byte belongs: the track stops there.
bad = vlq(0) + bytes([0x90, 62, 80]) + vlq(10) + bytes([0x40, 0x40])
program = f'''
import synthio
source = synthio.MidiTrack({bad!r}, 100, sample_rate=8000)
buffers = 6
'''
compare('MIDI track ending at a data byte in place of a status', render(program),
        model_buffers(model.MidiTrack(bad, 100, sample_rate=8000), 6))

# ---- echo: an impulse and its echoes ----
for freq_shift in (False, True):
    program = f'''
import array, audiocore, audiodelays
impulse = audiocore.RawSample(array.array('h', [20000] + [0] * 99), sample_rate=8000)
source = audiodelays.Echo(max_delay_ms=40, delay_ms=10, decay=0.5, mix=0.5, buffer_size=64, sample_rate=8000,
    freq_shift={freq_shift})
source.play(impulse)
buffers = 20
'''
    e = model.Echo([20000] + [0] * 99, max_delay_ms=40, delay_ms=10, decay=0.5, mix=0.5, buffer_size=64,
                   sample_rate=8000, freq_shift=freq_shift)
    want = model_buffers(e, 20)
    got = render(program)
    compare(f'echo of an impulse ({"tape" if freq_shift else "normal"} mode)', got, want)
    # The rule itself: echoes one delay (80 samples) apart, each the last one times the decay. In tape mode
    # the line is the whole 320 samples of the longest delay, stepped through four entries per sample.
    flat = [v for _, b in got for v in b]
    period = 80
    peaks = [flat[k * period] for k in range(1, 4)]
    if not (peaks[0] == 20000 and all(abs(peaks[k + 1] - peaks[k] // 2) <= 1 for k in range(2))):
        failures.append(f'echo peaks {peaks} do not halve every {period} samples')

# A stereo echo keeps its channels apart; mix 1 plays only the echo.
program = '''
import array, audiocore, audiodelays
sample = audiocore.RawSample(array.array('h', [12000, -3000] + [0] * 30 + [0, 9000] + [0] * 100), channel_count=2,
    sample_rate=8000)
source = audiodelays.Echo(max_delay_ms=30, delay_ms=20, decay=0.7, mix=1.0, buffer_size=128, sample_rate=8000,
    channel_count=2, freq_shift=False)
source.play(sample)
buffers = 12
'''
compare('stereo echo, wet only', render(program),
        model_buffers(model.Echo([12000, -3000] + [0] * 30 + [0, 9000] + [0] * 100, max_delay_ms=30, delay_ms=20,
                                 decay=0.7, mix=1.0, buffer_size=128, sample_rate=8000, channel_count=2,
                                 freq_shift=False), 12))

# 8-bit unsigned samples, and 16-bit unsigned ones: offset binary in and out.
tone8 = [(k * 37) % 256 for k in range(150)]
program = f'''
import audiocore, audiodelays
sample = audiocore.RawSample(bytearray({tone8}), sample_rate=8000)
source = audiodelays.Echo(max_delay_ms=20, delay_ms=15, decay=0.8, mix=0.6, buffer_size=100, sample_rate=8000,
    bits_per_sample=8, samples_signed=False, freq_shift=False)
source.play(sample)
buffers = 8
'''
compare('8-bit unsigned echo', render(program),
        model_buffers(model.Echo(tone8, max_delay_ms=20, delay_ms=15, decay=0.8, mix=0.6, buffer_size=100,
                                 sample_rate=8000, bits_per_sample=8, samples_signed=False, freq_shift=False), 8))
tone16 = [(k * 7919) % 65536 for k in range(300)]
program = f'''
import array, audiocore, audiodelays
sample = audiocore.RawSample(array.array("H", {tone16}), sample_rate=8000)
source = audiodelays.Echo(max_delay_ms=30, delay_ms=25, decay=0.5, mix=0.5, buffer_size=200, sample_rate=8000,
    samples_signed=False, freq_shift=True)
source.play(sample)
buffers = 8
'''
compare('16-bit unsigned echo, tape mode', render(program),
        model_buffers(model.Echo(tone16, max_delay_ms=30, delay_ms=25, decay=0.5, mix=0.5, buffer_size=200,
                                 sample_rate=8000, samples_signed=False, freq_shift=True), 8))

# Tape mode: halving the delay while the echo rings doubles the line's step, so the echoes come twice as
# often and an octave higher; the mix follows an LFO.
program = '''
import array, audiocore, audiodelays, synthio
sample = audiocore.RawSample(array.array("h", [(k * 2654435761) % 30000 - 15000 for k in range(200)]),
    sample_rate=8000)
source = audiodelays.Echo(max_delay_ms=60, delay_ms=40, decay=0.6, mix=synthio.LFO(rate=4, scale=0.3, offset=0.5),
    buffer_size=128, sample_rate=8000, freq_shift=True)
source.play(sample)
buffers = 24
def before(i):
    if i == 8:
        source.delay_ms = 20
'''
e = model.Echo([(k * 2654435761) % 30000 - 15000 for k in range(200)], max_delay_ms=60, delay_ms=40, decay=0.6,
               mix=model.LFO(rate=4, scale=0.3, offset=0.5), buffer_size=128, sample_rate=8000, freq_shift=True)


rates = []


def before(i):
    if i == 8:
        rates.append(e.rate)
        e.delay_ms = 20
        e.plan(model.value(20, e.clock))
        rates.append(e.rate)


compare('tape-mode echo: delay halved while ringing, mix from an LFO', render(program), model_buffers(e, 24, before))
if rates != [384, 768]:  # 60 / 40 and 60 / 20 ms of delay, times 256
    failures.append(f'tape-mode steps before and after halving the delay: {rates}, expected [384, 768]')

# ---- a stereo synthesizer read one channel at a time gives the same frames ----
program = '''
import synthio
source = synthio.Synthesizer(sample_rate=8000, channel_count=2)
buffers = 3
def before(i):
    if i == 0:
        source.press(synthio.Note(500, panning=-0.5))
'''
whole = render(program)
split = render(program, split=True)
left = [b for k, b in enumerate(split) if k % 2 == 0]
right = [b for k, b in enumerate(split) if k % 2 == 1]
if [b[1][0::2] for b in whole] != [b[1] for b in left] or [b[1][1::2] for b in whole] != [b[1] for b in right]:
    failures.append('single-channel reads of a stereo synthesizer differ from its interleaved frames')
else:
    print('ok   stereo synthesizer read one channel at a time')


# A step longer than the loop: a one-sample loop stepped 3.75 samples at a time plays that one sample once
# the phase has reached it (the wrap takes the step's remainder, never leaving the table).
program = BOARD_TABLES + '''
import synthio
source = synthio.Synthesizer(sample_rate=8000)
buffers = 3
def before(i):
    if i == 0:
        source.press(synthio.Note(30000, waveform=SAW, waveform_loop_start=98, waveform_loop_end=99))
'''
got = render(program)
tail = [v for _, b in got[1:] for v in b]
# Full level 32767 at amplitude 1, which is clamped to 0.99997 (32767 / 32768): loudness 32766.
if set(tail) != {model.tdiv(32766 * SAW[98], 65536)}:
    failures.append(f'a one-sample loop under a longer step plays {sorted(set(tail))[:5]}')
else:
    print('ok   a one-sample loop under a longer step stays on its sample')

# ---- hostile parameters: the render completes with every read inside its table ----
# (Under the sanitizer build a read outside a waveform or the delay line fails this run.) A one-sample loop
# stepped several samples at a time, NaN and out-of-range loop points, the largest bends of the highest
# frequency, degenerate filters, enormous envelope times, and an echo shorter than its buffer.
program = BOARD_TABLES + '''
import array, audiocore, audiodelays, synthio
nan = float("nan")
env = synthio.Envelope(attack_time=1e30, decay_time=1e-30, release_time=1e30, attack_level=1, sustain_level=0)
source = synthio.Synthesizer(sample_rate=8000, channel_count=2, envelope=env)
notes = [
    synthio.Note(30000, waveform=SAW, waveform_loop_start=98, waveform_loop_end=99),
    synthio.Note(2000, waveform=SAW, waveform_loop_start=nan, waveform_loop_end=-5, panning=nan, amplitude=nan),
    synthio.Note(32767, bend=12, ring_frequency=32767, ring_bend=12, ring_waveform=TRI),
    synthio.Note(1, bend=-12, ring_frequency=0.001, ring_waveform=SINE, ring_waveform_loop_start=63),
    synthio.Note(440, filter=synthio.Biquad(synthio.FilterMode.HIGH_SHELF, nan, Q=0, A=0)),
    synthio.Note(440, filter=synthio.Biquad(synthio.FilterMode.PEAKING_EQ, 1e30, Q=-1, A=nan)),
    synthio.Note(0, waveform=SINE, waveform_loop_start=synthio.Math(synthio.MathOperation.DIV_ADD, 1, 0, nan)),
]
buffers = 12
def before(i):
    if i == 0:
        source.press(notes)
    if i == 4:
        notes[0].waveform = array.array("h", [1, 2])
    if i == 6:
        source.release_all()
'''
got = render(program)
if len(got) != 12 or any(not -32768 <= v <= 32767 for _, b in got for v in b):
    failures.append('hostile synthesizer parameters: the render went wrong')
else:
    print('ok   hostile synthesizer parameters render without fault')
program = '''
import array, audiocore, audiodelays
tone = audiocore.RawSample(array.array("h", [32767, -32768] * 300), sample_rate=1000)
source = audiodelays.Echo(max_delay_ms=1, delay_ms=float("nan"), decay=2, mix=5, buffer_size=600, sample_rate=1000,
    freq_shift=False)
source.play(tone, loop=True)
buffers = 6
def before(i):
    if i == 2:
        source.freq_shift = True
        source.delay_ms = 1e-9
    if i == 4:
        source.play(audiocore.RawSample(array.array("h", []), sample_rate=1000), loop=True)
'''
got = render(program)
if len(got) != 6 or any(len(b) != 300 for _, b in got):
    failures.append('hostile echo parameters: the render went wrong')
else:
    print('ok   hostile echo parameters render without fault')

# ---- spectra of longer renders ----
def peak_frequency(samples, sr, lo, hi):
    n = len(samples)
    best, best_k = -1.0, 0
    for k in range(max(1, int(lo * n / sr)), int(hi * n / sr) + 1):
        w = cmath.exp(-2j * math.pi * k / n)
        acc, z = 0j, 1 + 0j
        for x in samples:
            acc += x * z
            z *= w
        if abs(acc) > best:
            best, best_k = abs(acc), k
    return best_k * sr / n


for sr, note_prog, expect, table in ((11025, '69', 440.0, 2), (22050, 'synthio.Note(1234.5, waveform=SINE)', 1234.5, 64)):
    program = BOARD_TABLES + f'''
import synthio
source = synthio.Synthesizer(sample_rate={sr})
buffers = 17
def before(i):
    if i == 0:
        source.press({note_prog})
'''
    samples = [v for _, b in render(program)[1:] for v in b][:4096]
    resolution = sr / len(samples)
    peak = peak_frequency(samples, sr, expect / 2, expect * 1.5)
    # The oscillator's step is the note's frequency in 1/65536 table steps: the played pitch is within
    # sr / (65536 * table length) of the note, far below the transform's bin width.
    if abs(peak - expect) > resolution:
        failures.append(f'spectrum at {sr} Hz: peak {peak:.1f} Hz, note {expect} Hz, bins {resolution:.2f} Hz')
    else:
        print(f'ok   spectrum at {sr} Hz: peak {peak:.1f} Hz for a {expect} Hz note (bins {resolution:.2f} Hz)')

if failures:
    print('\n'.join('FAIL ' + f for f in failures))
    sys.exit(1)
print('all renders match')
