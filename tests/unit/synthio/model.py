"""An independent model of the synthesizer's, the MIDI track's and the echo's fixed-point arithmetic, written
from the format's and the design's rules: integers for the samples, single precision (emulated by rounding
every operation's result to a 32-bit float) where the design uses floats."""
import math
import struct


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def box(x):
    """A number as the board keeps it in an object word: single precision whose two lowest mantissa bits are
    not stored; reading the word back fills them with a copy of the two above them."""
    bits = struct.unpack('<I', struct.pack('<f', x))[0] & ~3
    bits |= (bits >> 2) & 3
    return struct.unpack('<f', struct.pack('<I', bits))[0]


def roundf(x):
    """C's roundf: halves away from zero."""
    return math.floor(x + 0.5) if x >= 0 else -math.floor(-x + 0.5)


def tdiv(a, b):
    """Integer division truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def wrap32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


def wrap16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v


NOTES = [8372, 8870, 9397, 9956, 10548, 11175, 11840, 12544, 13290, 14080, 14917, 15804]
BEND = [round((2 ** (k / 12) - 1) * 32768) for k in range(13)]
SQUARE = [-32768, 32767]
TRIANGLE = [0, 32767, 0, -32767]


class Clock:
    """The block clock: a tick counter and the current buffer's duration and angular scale."""

    def __init__(self):
        self.tick = 0
        self.rate_scale = 0.0
        self.w_scale = 0.0

    def advance(self, sample_rate, frames):
        inverse = f32(1 / f32(sample_rate))
        self.rate_scale = f32(frames * inverse)
        self.w_scale = f32(inverse * f32(6.2831855))
        self.tick += 1


def value(v, clock):
    """A block input: a block's value for this tick, or the number the slot holds."""
    return v.get(clock) if hasattr(v, 'get') else box(v)


def limited(v, lo, hi, clock):
    x = value(v, clock)
    return lo if lo > x else hi if hi < x else x


def scaled(v, lo, hi, clock):
    return int(roundf(f32(limited(v, f32(lo), f32(hi), clock) * 32768)))


class LFO:
    def __init__(self, rate=1, scale=1, offset=0, phase_offset=0, once=False, interpolate=True, waveform=None):
        self.rate, self.scale, self.offset, self.phase_offset = rate, scale, offset, phase_offset
        self.once, self.interpolate = once, interpolate
        self.w = waveform or TRIANGLE
        self.accum = 0.0
        self.last = None
        self.value = 0.0
        # Made with the clock's rate at 0: the value at the phase offset, the phase not advanced.
        self.value = self._tick(0.0, None)

    def get(self, clock):
        if self.last == clock.tick:
            return self.value
        self.last = clock.tick
        self.value = self._tick(clock.rate_scale, clock)
        return self.value

    def _tick(self, rate_scale, clock):
        r = f32(value(self.rate, clock) * rate_scale)
        po = value(self.phase_offset, clock)
        a = f32(f32(r + self.accum) + po)
        if not self.once:
            a = f32(a - math.floor(a))
        elif r > 0 and a > f32(0.9999695):
            a = f32(0.9999695)
        elif r < 0 and a < 0:
            a = 0.0
        self.accum = f32(a - po)
        n = len(self.w)
        s = f32((n - 1) * a) if self.once else f32(n * a)
        i = math.floor(s)
        v = float(self.w[i])
        if self.interpolate:
            j = i + 1
            if j == n:
                j = i if self.once else 0
            f = f32(s - i)
            v = f32(f32(self.w[j] * f) + f32(f32(1 - f) * v))
        return f32(f32(f32(v * f32(1 / 32768)) * value(self.scale, clock)) + value(self.offset, clock))


class Envelope:
    def __init__(self, attack_time=0.1, decay_time=0.05, release_time=0.2, attack_level=1.0, sustain_level=0.8):
        self.fields = [box(x) for x in (attack_time, decay_time, release_time, attack_level, sustain_level)]


def envelope_definition(env, sr):
    if env is None:
        return (32767, -32767, -32767, 32767, 32767)  # attack, decay, release steps; attack, sustain levels
    at, dt, rt, al, sl = env.fields
    attack_level = int(f32(al * 32767))
    sustain_level = int(f32(f32(sl * 32767) * al))

    def rate(t, d):
        n = int(roundf(f32(f32(sr) * t)))
        if n == 0:
            return 32767
        q = clamp((abs(d) * 256) // n, 1, 32767)
        return -q if d < 0 else q

    attack_step = rate(at, attack_level)
    decay_step = -rate(dt, wrap16(attack_level - sustain_level))
    release_step = -rate(rt, sustain_level if sustain_level else attack_level)
    return (attack_step, decay_step, release_step, attack_level, sustain_level)


ATTACK, DECAY, SUSTAIN, RELEASE = range(4)


class EnvelopeState:
    def __init__(self):
        self.level = 0
        self.substep = 0
        self.state = ATTACK

    def step(self, d, n):
        attack_step, decay_step, release_step, attack_level, sustain_level = d
        self.substep += n
        while self.substep >= 256:
            self.substep -= 256
            if self.state == ATTACK:
                self.level = min(self.level + attack_step, attack_level)
                if self.level == attack_level:
                    self.state = DECAY
            elif self.state == DECAY:
                self.level = max(self.level + decay_step, sustain_level)
                if self.level == sustain_level:
                    self.state = SUSTAIN
            elif self.state == RELEASE:
                self.level = max(self.level + release_step, 0)


class Biquad:
    LOW_PASS, HIGH_PASS, BAND_PASS, NOTCH, PEAKING_EQ, LOW_SHELF, HIGH_SHELF = range(7)

    def __init__(self, mode, frequency, Q=0.7071067811865476, A=None):
        self.mode, self.f0, self.Q, self.A = mode, frequency, Q, (0.0 if A is None else A)
        self.coef = None
        self.cached = None

    def tick(self, clock):
        W0 = f32(value(self.f0, clock) * clock.w_scale)
        Q = value(self.Q, clock)
        A = value(self.A, clock) if self.mode in (self.PEAKING_EQ, self.LOW_SHELF, self.HIGH_SHELF) else 0.0
        if self.cached == (W0, Q, A):
            return
        self.cached = (W0, Q, A)
        x = f32(W0 * 1.2732395447351628 - 1.0)
        x2 = f32(x * x)
        c = f32(f32(f32(f32(0.0109) * x2) * x2) - f32(f32(0.21798592) * x2)) + f32(0.7070859)
        c = f32(c)
        s = f32(f32(f32(f32(f32(f32(-0.00171961) * x2) * x2) * x) + f32(f32(f32(f32(0.05707685) * x2) * x)))
                - f32(f32(0.55535724) * x))
        C = f32(c + s)
        S = f32(c - s)
        alpha = f32(S / f32(2 * Q))
        a0, a1, a2 = f32(1 + alpha), f32(-2 * C), f32(1 - alpha)
        if self.mode == self.HIGH_PASS:
            b0 = f32(f32(1 + C) / 2)
            b1 = f32(-f32(1 + C))
            b2 = b0
        elif self.mode == self.BAND_PASS:
            b0, b1, b2 = alpha, 0.0, f32(-alpha)
        elif self.mode == self.NOTCH:
            b0, b1, b2 = 1.0, f32(-2 * C), 1.0
        else:  # the renders use the modes above and low pass
            b0 = f32(f32(1 - C) / 2)
            b1 = f32(1 - C)
            b2 = b0
        r = f32(1 / a0)
        self.coef = [int(roundf(f32(f32(v * r) * 32768))) for v in (a1, a2, b0, b1, b2)]

    def run(self, state, samples):
        a1, a2, b0, b1, b2 = self.coef
        x1, x2, y1, y2 = state
        out = []
        for x in samples:
            acc = wrap32(b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2 + 16384)
            y = clamp(tdiv(acc, 32768), -32768, 32767)
            x2, x1, y2, y1 = x1, x, y1, y
            out.append(y)
        state[:] = [x1, x2, y1, y2]
        return out


class Note:
    def __init__(self, frequency, panning=0, amplitude=1, bend=0, waveform=None, waveform_loop_start=0,
                 waveform_loop_end=16384, envelope=None, filter=None, ring_frequency=0, ring_bend=0,
                 ring_waveform=None, ring_waveform_loop_start=0, ring_waveform_loop_end=16384):
        self.frequency_scaled = int(f32(f32(box(frequency) * 65536) + f32(0.5)))
        self.ring_frequency_scaled = int(f32(f32(box(ring_frequency) * 65536) + f32(0.5)))
        self.panning, self.amplitude, self.bend, self.ring_bend = panning, amplitude, bend, ring_bend
        self.waveform, self.loop_start, self.loop_end = waveform, waveform_loop_start, waveform_loop_end
        self.ring_waveform = ring_waveform
        self.ring_loop_start, self.ring_loop_end = ring_waveform_loop_start, ring_waveform_loop_end
        self.envelope, self.filter = envelope, filter
        self.filter_state = [0, 0, 0, 0]
        self.sample_rate = 0
        self.envelope_def = None


def pitch_bend(fs, bend):
    o = bend >> 15
    t = (bend & 0x7FFF) * 24
    i = t >> 16
    u = t & 0xFFFF
    m = ((u * BEND[i + 1] + BEND[i] * (0xFFFF - u)) >> 16) + 32768
    return ((fs * m) >> (15 - o)) & 0xFFFFFFFF


def oscillate(wave, start, end, step, a, n):
    lim = end << 16
    if a > lim:
        a = a % lim + (start << 16)
    out = []
    for _ in range(n):
        a += step
        if a >= lim:
            a -= (end - start) << 16
        out.append(wave[a >> 16])
    return a, out


def mix_down(v, scale=735):
    if v > 28000:
        v = 28000 + (((v - 28000) * scale) >> 16)
    elif v < -28000:
        v = -28000 + (((v + 28000) * scale) >> 16)
    return wrap16(v)


class Synth:
    def __init__(self, sample_rate=11025, channel_count=1, waveform=None, envelope=None, clock=None):
        self.sr = sample_rate
        self.channels = channel_count
        self.waveform = waveform or SQUARE
        self.envelope_def = envelope_definition(envelope, sample_rate)
        self.slots = [None] * 12
        self.env = [EnvelopeState() for _ in range(12)]
        self.accum = [0] * 12
        self.ring_accum = [0] * 12
        self.clock = clock or Clock()
        self.dur = 0

    def slot_def(self, note):
        if isinstance(note, Note) and note.envelope is not None:
            return note.envelope_def
        return self.envelope_def

    def press(self, note):
        if isinstance(note, Note):
            if note.sample_rate != self.sr:
                note.sample_rate = self.sr
                if note.envelope is not None:
                    note.envelope_def = envelope_definition(note.envelope, self.sr)
            note.filter_state[0] = note.filter_state[1] = 0
        self.change(None, note)

    def find(self, note):
        for i, n in enumerate(self.slots):
            if n is note or (isinstance(n, int) and isinstance(note, int) and n == note):
                return i
        return -1

    def change(self, old, new):
        if old is not None:
            i = self.find(old)
            if i >= 0:
                self.env[i].state = RELEASE
            return
        i = self.find(new)
        if i >= 0:
            self.env[i].state = ATTACK
            return
        i = self.find(None) if None in self.slots else -1
        if i < 0:
            candidates = [k for k in range(12) if self.env[k].state == RELEASE]
            if not candidates:
                return
            i = min(candidates, key=lambda k: (self.env[k].level, k))
        self.slots[i] = new
        st = self.env[i] = EnvelopeState()
        st.step(self.slot_def(new), 256)
        self.accum[i] = 0

    def release(self, note):
        self.change(note, None)

    def synthesize(self):
        sr = self.sr
        self.clock.advance(sr, 256)
        dur = min(self.dur, 256)
        self.dur -= dur
        acc = [0] * (dur * self.channels)
        for k in range(12):
            note = self.slots[k]
            if note is None:
                continue
            level = self.env[k].level
            if level == 0:
                self.slots[k] = None
                continue
            L0 = L1 = level
            ring_step = 0
            filt = None
            if isinstance(note, int):
                wave, start, end = self.waveform, 0, len(self.waveform)
                step = (((NOTES[note % 12] * end) << (note // 12 + 6)) + sr // 2) // sr
            else:
                c = self.clock
                P = scaled(note.panning, -0.99997, 0.99997, c)
                A = scaled(note.amplitude, -0.99997, 0.99997, c)
                L0 = (L0 * ((((P + 32767) if P < 0 else 32768) * A) >> 15)) >> 15
                L1 = (L1 * (((32768 if P < 0 else 32767 - P) * A) >> 15)) >> 15
                ring_bent = 0
                if note.ring_frequency_scaled:
                    ring_bent = pitch_bend(note.ring_frequency_scaled, scaled(note.ring_bend, -12, 12, c))
                f = pitch_bend(note.frequency_scaled, scaled(note.bend, -12, 12, c))
                if note.waveform is not None:
                    wave = note.waveform
                    n = len(wave)
                    start = int(limited(note.loop_start, 0, n - 1, c))
                    end = int(limited(note.loop_end, start + 1, n, c))
                else:
                    wave, start, end = self.waveform, 0, len(self.waveform)
                step = ((end - start) * f + sr // 2) // sr
                if note.ring_frequency_scaled and note.ring_waveform is not None:
                    rw = note.ring_waveform
                    rn = len(rw)
                    rstart = int(limited(note.ring_loop_start, 0, rn - 1, c))
                    rend = int(limited(note.ring_loop_end, rstart + 1, rn, c))
                    ring_step = ((rend - rstart) * ring_bent + sr // 2) // sr
                    if ring_step > (rend << 16) // 2:
                        ring_step = 0
                filt = note.filter
            if step > (end << 16) // 2:
                continue
            self.accum[k], s = oscillate(wave, start, end, step, self.accum[k], dur)
            if ring_step and ring_step <= (end << 16) // 2:
                self.ring_accum[k], r = oscillate(rw, rstart, rend, ring_step, self.ring_accum[k], dur)
                s = [wrap16(tdiv(a * b, 32768)) for a, b in zip(s, r)]
            if filt is not None:
                filt.tick(self.clock)
                s = filt.run(note.filter_state, s)
            for i in range(dur):
                if self.channels == 1:
                    acc[i] += clamp(tdiv(L0 * s[i], 65536), -32768, 32767)
                else:
                    acc[2 * i] += clamp(tdiv(L0 * s[i], 65536), -32768, 32767)
                    acc[2 * i + 1] += clamp(tdiv(L1 * s[i], 65536), -32768, 32767)
        out = [mix_down(v) for v in acc]
        for k in range(12):
            if self.slots[k] is not None:
                self.env[k].step(self.slot_def(self.slots[k]), dur)
        return out

    def get_buffer(self):
        """A Synthesizer's buffer: always 256 frames."""
        self.dur = 256
        return 1, self.synthesize()


class MidiTrack(Synth):
    def __init__(self, track, tempo, sample_rate=11025, waveform=None, envelope=None):
        Synth.__init__(self, sample_rate, 1, waveform, envelope)
        self.track, self.tempo = bytes(track), tempo
        self.start()

    def start(self):
        self.pos = 0
        self.error_location = None
        self.dur = self.duration()
        if self.dur == 0:
            self.until_pause()

    def error(self, at):
        self.error_location = at
        self.pos = len(self.track)

    def duration(self):
        delta = 0
        while True:
            if self.pos >= len(self.track):
                self.error(len(self.track))
                break
            c = self.track[self.pos]
            self.pos += 1
            delta = (delta << 7) | (c & 0x7F)
            if not c & 0x80:
                break
        return 0 if self.tempo == 0 else ((delta * self.sr) & 0xFFFFFFFF) // self.tempo & 0xFFFF

    def event(self):
        if self.pos >= len(self.track):
            return
        k = self.pos
        status = self.track[k]
        self.pos += 1
        kind = status >> 4
        if status < 0x80:
            return self.error(k + 1)
        if kind == 0xF:
            self.pos = len(self.track)
            return
        need = 1 if kind in (0xC, 0xD) else 2
        if len(self.track) - self.pos < need:
            return self.error(k + 1)
        for i in range(need):
            if self.track[k + 1 + i] & 0x80:
                return self.error(k + 2 + i)
        self.pos += need
        if kind == 0x8:
            self.release(self.track[k + 1])
        elif kind == 0x9:
            self.change(None, self.track[k + 1])

    def until_pause(self):
        while True:
            self.event()
            if self.pos >= len(self.track):
                break
            self.dur = self.duration()
            if not (self.pos < len(self.track) and self.dur == 0):
                break

    def get_buffer(self):
        out = self.synthesize()
        if self.dur > 0:
            return 1, out
        if self.pos >= len(self.track):
            return 0, out
        self.until_pause()
        return 1, out


class Echo:
    """audiodelays.Echo over a list of mono or stereo samples played once (16-bit signed, or 8-bit as the
    stored bytes, signed or unsigned)."""

    def __init__(self, source, max_delay_ms=500, delay_ms=250.0, decay=0.7, mix=0.25, buffer_size=512,
                 sample_rate=8000, channel_count=1, freq_shift=True, clock=None, bits_per_sample=16,
                 samples_signed=True):
        self.sr, self.channels = sample_rate, channel_count
        self.bits, self.signed = bits_per_sample, samples_signed
        self.max_delay_ms, self.delay_ms, self.decay, self.mix = max_delay_ms, delay_ms, decay, mix
        self.freq_shift = freq_shift
        self.buffer_samples = buffer_size // (bits_per_sample // 8)
        self.buffer_len = buffer_size
        line_samples = int(f32(f32(f32(sample_rate) / f32(1000.0)) * max_delay_ms))
        self.max_line_bytes = line_samples * channel_count * 2
        self.line = [0] * (line_samples * channel_count)
        self.sample_ms = f32(f32(1000.0) / f32(sample_rate))
        self.pos = [0, 0]
        self.clock = clock or Clock()
        self.plan(value(delay_ms, self.clock))
        self.source = list(source)
        self.src_pos = 0

    def capacity(self):
        return self.max_line_bytes // self.channels

    def plan(self, delay):
        delay = max(delay, self.sample_ms)
        cap = self.capacity()
        if self.freq_shift:
            self.rate = max(1, int(f32(f32(f32(self.max_delay_ms) / delay) * 256)))
            self.line_len = cap
        else:
            samples = f32(f32(f32(self.sr) / f32(1000.0)) * delay)
            length = int(samples) * 2 if samples < cap else cap
            length = min(max(min(length, cap), self.buffer_len), cap)
            self.line_len = length
            for c in range(self.channels):
                base = c * cap // 2
                for j in range(length // 2, cap // 2):
                    self.line[base + j] = 0
        self.current = delay

    def limit(self, v):
        return clamp(v, -128, 127) if self.bits == 8 else mix_down(v, 7151)

    def signed_value(self, v):
        if self.signed:
            return v
        return v - (128 if self.bits == 8 else 0x8000)

    def stored(self, o):
        """A signed output value as the effect's format stores it."""
        if self.bits == 8:
            o = clamp(o, -128, 127)
            return o if self.signed else o + 128
        return o if self.signed else (o + 0x8000) & 0xFFFF

    def step(self, ch, s, decay, with_source):
        n = self.line_len // 2
        base = ch * self.capacity() // 2
        p = self.pos[ch]
        if not self.freq_shift:
            if p >= n:
                p = 0
            e = self.line[base + p]
            self.line[base + p] = wrap16(self.limit(int(f32(f32(e * decay) + s))) if with_source
                                         else int(f32(e * decay)))
            p = 0 if p + 1 >= n else p + 1
        else:
            e = self.line[base + (p >> 8)]
            for j in range(p >> 8, (p + self.rate) >> 8):
                v = self.line[base + j % n]
                self.line[base + j % n] = wrap16(self.limit(int(f32(f32(v * decay) + s))) if with_source
                                                 else int(f32(v * decay)))
            p = (p + self.rate) % (n << 8)
        self.pos[ch] = p
        return e

    def get_buffer(self):
        out = []
        while len(out) < self.buffer_samples:
            remaining = self.buffer_samples - len(out)
            n = min(remaining, 256 * self.channels)
            left = len(self.source) - self.src_pos
            if left:
                n = min(n, left)
            self.clock.advance(self.sr, n // self.channels)
            mix = limited(self.mix, 0.0, 1.0, self.clock)
            decay = limited(self.decay, 0.0, 1.0, self.clock)
            delay = value(self.delay_ms, self.clock)
            if abs(f32(self.current - delay)) >= self.sample_ms:
                self.plan(delay)
            wet = min(f32(2 * mix), 1.0)
            dry = min(f32(2 - f32(2 * mix)), 1.0)
            if not left:
                for i in range(remaining):
                    if mix <= f32(0.01):
                        out.append(self.stored(0))
                        continue
                    ch = (len(out)) % self.channels
                    e = self.step(ch, 0, decay, False)
                    out.append(self.stored(wrap16(int(f32(e * wet)))))
                break
            chunk = self.source[self.src_pos:self.src_pos + n]
            self.src_pos += n
            for v in chunk:
                if mix <= f32(0.01):
                    out.append(v)
                    continue
                s = self.signed_value(v)
                ch = len(out) % self.channels
                e = self.step(ch, s, decay, True)
                out.append(self.stored(mix_down(int(f32(f32(dry * s) + f32(wet * e))), 7151)))
        return 1, out
