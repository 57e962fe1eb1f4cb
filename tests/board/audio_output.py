#!/usr/bin/env python3
"""The I2S output end to end: programs play through board.I2S0() on `ondrel run --audio FILE`, and the WAV
file the simulated codec writes is read back with Python's wave module.

- Bit-exact playback: WAV files made by Python's wave module and by sox (8 and 16 bits, mono and stereo,
  several rates) and RawSample buffers come out of the codec with exactly their samples. The codec takes the
  I2S words as two's complement and widens 8-bit words by shifting left by 8 (so 8-bit WAV data, which is
  unsigned, keeps its bytes: 0x80 comes out as -32768); a mono source is heard on both channels; the output
  runs at the source's rate. The last WAV buffer is padded to whole words (0x80 bytes for 8-bit data, a
  zero sample for 16-bit), then the blocks hold silence.
- Looping repeats the sample without a gap; stop mid-sample ends the output on a whole block; a paused
  output sends silence and resumes where it left off.
- The mixer: levels (a number, a Math block), panning and several voices, 16-bit stereo and 8-bit unsigned
  mono, compared sample by sample with a model of the mixer's integer and single-precision arithmetic
  written here.
- The control socket's read_audio reports the stream while it plays and once it has stopped.

Usage: audio_output.py <ondrel>
"""
import array
import concurrent.futures
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import wave

ONDREL = sys.argv[1]
failures = []


def check(what, ok, detail=""):
    if not ok:
        failures.append(what)
        print("FAIL", what, detail)


def run(program, adds=(), timeout=60):
    """Runs `program` with files `adds` ({name: bytes}) on the drive; answers its output and the frames."""
    with tempfile.TemporaryDirectory() as d:
        code = os.path.join(d, "code.py")
        with open(code, "w") as f:
            f.write(program)
        args = [ONDREL, "run", code, "--audio", os.path.join(d, "out.wav")]
        for name, data in dict(adds).items():
            path = os.path.join(d, name)
            with open(path, "wb") as f:
                f.write(data)
            args += ["--add", path]
        p = subprocess.run(args, capture_output=True, timeout=timeout)
        with wave.open(os.path.join(d, "out.wav")) as w:
            assert w.getnchannels() == 2 and w.getsampwidth() == 2
            rate = w.getframerate()
            samples = array.array("h", w.readframes(w.getnframes()))
        return p.stdout.decode(), rate, [(samples[i], samples[i + 1]) for i in range(0, len(samples), 2)]


def wav_bytes(channels, width, rate, data):
    with tempfile.TemporaryFile() as f:
        with wave.open(f, "wb") as w:
            w.setnchannels(channels)
            w.setsampwidth(width)
            w.setframerate(rate)
            w.writeframes(data)
        f.seek(0)
        return f.read()


def as_frames(data, channels, width, pad_to_words=False):
    """The codec's 16-bit stereo frames of a source's bytes, padded to whole words as the last WAV buffer is."""
    data = bytes(data)
    if pad_to_words and len(data) % 4:
        data += (b"\x80" if width == 1 else b"\x00") * (4 - len(data) % 4)
    if width == 1:
        samples = [(b - 256 if b > 127 else b) * 256 for b in data]
    else:
        samples = list(array.array("h", data[: len(data) // 2 * 2]))
    if channels == 1:
        return [(s, s) for s in samples]
    return [(samples[i], samples[i + 1]) for i in range(0, len(samples) - 1, 2)]


def block_frames(max_buffer_length, channels, width):
    return max_buffer_length * (2 if channels == 1 else 1) // (2 * width)


def check_prefix_then_silence(what, frames, expected, block):
    check(what + ": samples", frames[: len(expected)] == expected,
          "first difference at %s" % next((i for i, (a, b) in enumerate(zip(frames, expected)) if a != b), None))
    check(what + ": silence after", all(f == (0, 0) for f in frames[len(expected):]))
    check(what + ": whole blocks", len(frames) % block == 0 and len(frames) >= len(expected), len(frames))


PLAY_FILE = """\
import audiocore, board, time
out = board.I2S0()
w = audiocore.WaveFile("{name}")
out.play(w)
time.sleep({seconds})
print(out.playing)
out.stop()
print(out.playing)
"""


def wave_module_case(channels, width, rate, frames):
    rng = random.Random(channels * 1000 + width * 100 + rate)
    data = bytes(rng.randrange(256) for _ in range(frames * channels * width))
    name = "c%dw%dr%d.wav" % (channels, width, rate)
    out, got_rate, got = run(PLAY_FILE.format(name=name, seconds=frames / rate + 0.5),
                             {name: wav_bytes(channels, width, rate, data)})
    what = "WaveFile %d ch, %d bits, %d Hz" % (channels, 8 * width, rate)
    check(what + ": rate", got_rate == rate, got_rate)
    check(what + ": playing until stopped", out == "True\nFalse\n", out)
    check_prefix_then_silence(what, got, as_frames(data, channels, width, True), block_frames(512, channels, width))


def sox_case(args, channels, width, rate):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "s.wav")
        subprocess.run(["sox", "-n", "-r", str(rate), "-c", str(channels), "-b", str(8 * width),
                        "-e", "unsigned-integer" if width == 1 else "signed-integer", path] + args, check=True)
        with open(path, "rb") as f:
            raw = f.read()
        with wave.open(path) as w:
            data = w.readframes(w.getnframes())
            seconds = w.getnframes() / rate
    out, got_rate, got = run(PLAY_FILE.format(name="s.wav", seconds=seconds + 0.5), {"s.wav": raw})
    what = "sox %s %d ch %d bits" % (" ".join(args), channels, 8 * width)
    check(what + ": rate", got_rate == rate, got_rate)
    check_prefix_then_silence(what, got, as_frames(data, channels, width, True), block_frames(512, channels, width))


RAW = """\
import array, audiocore, board, time
data = array.array("{code}", bytes.fromhex("{hex}"))
out = board.I2S0()
out.play(audiocore.RawSample(data, channel_count={channels}, sample_rate={rate}))
time.sleep(0.5)
out.stop()
"""


def raw_case(code, channels, rate, count):
    rng = random.Random(ord(code) + rate)
    width = 2 if code in "hH" else 1
    lo, hi = {"h": (-32768, 32767), "H": (0, 65535), "b": (-128, 127), "B": (0, 255)}[code]
    values = [rng.randint(lo, hi) for _ in range(count)]
    data = array.array(code, values).tobytes()
    _, got_rate, got = run(RAW.format(code=code, hex=data.hex(), channels=channels, rate=rate))
    what = "RawSample '%s' %d ch %d Hz" % (code, channels, rate)
    check(what + ": rate", got_rate == rate, got_rate)
    check_prefix_then_silence(what, got, as_frames(data, channels, width), block_frames(len(data), channels, width))


LOOP = """\
import array, audiocore, board, time
out = board.I2S0()
pattern = array.array("h", bytes.fromhex("{hex}"))
out.play(audiocore.RawSample(pattern, channel_count=2, sample_rate=8000), loop=True)
time.sleep(0.4)
out.stop()
"""

LOOP_WAV = """\
import audiocore, board, time
out = board.I2S0()
out.play(audiocore.WaveFile("l.wav"), loop=True)
time.sleep(0.4)
out.stop()
"""


def periodic_prefix(frames, pattern):
    return frames == [pattern[i % len(pattern)] for i in range(len(frames))]


def loop_cases():
    values = [(i * 997) % 60000 - 30000 or 1 for i in range(2 * 150)]
    _, _, got = run(LOOP.format(hex=array.array("h", values).tobytes().hex()))
    pattern = as_frames(array.array("h", values).tobytes(), 2, 2)
    check("RawSample loop repeats without a gap", periodic_prefix(got, pattern), len(got))
    # The stream starts when the controller's thread takes the first block, which a loaded host may delay a
    # little behind the program's clock: a block or two of slack.
    check("RawSample loop plays until stopped", len(got) >= 0.4 * 8000 - 2 * 150 and len(got) % 150 == 0, len(got))

    data = bytes(random.Random(5).randrange(1, 256) for _ in range(2 * 2 * 333))
    _, _, got = run(LOOP_WAV, {"l.wav": wav_bytes(2, 2, 8000, data)})
    check("WaveFile loop repeats without a gap", periodic_prefix(got, as_frames(data, 2, 2)), len(got))
    check("WaveFile loop plays until stopped", len(got) >= 0.4 * 8000 - 2 * 128 and len(got) % 128 == 0, len(got))


STOP = """\
import audiocore, board, time
out = board.I2S0()
out.play(audiocore.WaveFile("long.wav"))
time.sleep(0.3)
out.stop()
print(out.playing)
time.sleep(0.5)
"""


def stop_case():
    data = bytes(random.Random(9).randrange(256) for _ in range(8000 * 2 * 2))
    out, _, got = run(STOP, {"long.wav": wav_bytes(2, 2, 8000, data)})
    expected = as_frames(data, 2, 2)
    check("stop: not playing", out == "False\n", out)
    check("stop: a prefix of the file", got == expected[: len(got)])
    check("stop: ends mid-file on a whole block",
          0.3 * 8000 - 2 * 128 <= len(got) < len(expected) and len(got) % 128 == 0, len(got))


PAUSE = """\
import array, audiocore, board, time
out = board.I2S0()
pattern = array.array("h", bytes.fromhex("{hex}"))
out.play(audiocore.RawSample(pattern, channel_count=2, sample_rate=8000, single_buffer=False), loop=True)
time.sleep(0.25)
out.pause()
out.pause()
print(out.playing, out.paused)
time.sleep(0.5)
out.resume()
out.resume()
print(out.playing, out.paused)
time.sleep(0.25)
out.stop()
print(out.playing, out.paused)
"""


def pause_case():
    values = [((i * 7919) % 50000) - 25000 or 1 for i in range(2 * 96)]
    out, _, got = run(PAUSE.format(hex=array.array("h", values).tobytes().hex()))
    check("pause: states", out == "True True\nTrue False\nFalse False\n", out)
    pattern = as_frames(array.array("h", values).tobytes(), 2, 2)
    silent = [f for f in got if f == (0, 0)]
    sound = [f for f in got if f != (0, 0)]
    # A stopped stream sends nothing; the blocks filled while paused hold silence and are sent on resuming.
    check("pause: silence filled while paused", len(silent) > 0 and len(silent) % 96 == 0, len(silent))
    check("pause: resumes where it left off", periodic_prefix(sound, pattern))
    first_silence = got.index((0, 0))
    last_silence = len(got) - 1 - got[::-1].index((0, 0))
    check("pause: one stretch of silence", all(f == (0, 0) for f in got[first_silence:last_silence + 1]))


# ---- The mixer, against a model of its arithmetic ----

def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def clamp(v, lo=-32768, hi=32767):
    return lo if v < lo else hi if v > hi else v


def scaled(gain, s):
    return clamp(int(f32(gain * s)))  # int() truncates toward zero


def gains(level, panning, channels):
    lq = int(level * 32768) & 0xFFFF
    p = round(max(-0.99997, min(0.99997, f32(panning))) * 32768)
    if channels == 1:
        g0 = g1 = lq
    else:
        g0 = (lq * (32767 - p if p >= 0 else 32768)) >> 15
        g1 = (lq * (32768 if p >= 0 else p + 32767)) >> 15
    return f32(g0 / 32767), f32(g1 / 32767)


def mix16_stereo(voices, total):
    """voices: (frames of (l, r) the voice plays, level, panning); answers `total` output frames."""
    out = [[0, 0] for _ in range(total)]
    for frames, level, panning in voices:
        g0, g1 = gains(level, panning, 2)
        for j, (l, r) in enumerate(frames[:total]):
            out[j][0] = clamp(out[j][0] + scaled(g0, l))
            out[j][1] = clamp(out[j][1] + scaled(g1, r))
    return [tuple(f) for f in out]


MIXER16 = """\
import array, audiocore, audiomixer, board, synthio, time
a = array.array("h", bytes.fromhex("{a}"))
b = array.array("h", bytes.fromhex("{b}"))
c = array.array("h", bytes.fromhex("{c}"))
m = audiomixer.Mixer(voice_count=3, channel_count=2, sample_rate=8000, buffer_size=1024)
m.voice[0].level = synthio.MathOperation.SUM(0.25, 0.25, 0)
m.voice[1].level = 0.8
m.voice[1].panning = -0.5
m.voice[2].panning = 1
m.play(audiocore.RawSample(a, channel_count=2, sample_rate=8000), voice=0)
m.play(audiocore.RawSample(b, sample_rate=8000), voice=1)
m.play(audiocore.RawSample(c, channel_count=2, sample_rate=8000), voice=2)
out = board.I2S0()
out.play(m)
time.sleep(0.3)
print(m.playing, [v.playing for v in m.voice])
out.stop()
"""


def mixer16_case():
    rng = random.Random(21)
    a = [rng.randint(-32768, 32767) for _ in range(2 * 300)]  # 300 stereo frames
    b = [rng.randint(-32768, 32767) for _ in range(201)]  # mono: 100 words, so 200 frames; the last is not played
    c = [30000, 30000] * 90 + [-30000, -30000] * 90
    hexed = {k: array.array("h", v).tobytes().hex() for k, v in (("a", a), ("b", b), ("c", c))}
    out, _, got = run(MIXER16.format(**hexed))
    check("mixer 16-bit: voices end", out == "False [False, False, False]\n", out)
    voices = [
        ([(a[i], a[i + 1]) for i in range(0, len(a), 2)], 0.5, 0.0),
        ([(s, s) for s in b[:200]], 0.8, -0.5),
        ([(c[i], c[i + 1]) for i in range(0, len(c), 2)], 1.0, 1.0),
    ]
    expected = mix16_stereo(voices, 300)
    check_prefix_then_silence("mixer 16-bit stereo", got, expected, 128)
    # The edge cases of the gains, as the arithmetic gives them.
    check("mixer gains of level 0.5", gains(0.5, 0.0, 2) == (f32(16383 / 32767), f32(16384 / 32767)))
    check("mixer panning -1 silences the right", gains(1.0, -1.0, 2)[1] == 0.0)
    check("mixer saturates", any(f[1] == 32767 for f in expected[:180]))


MIXER8 = """\
import audiocore, audiomixer, board, time
a = bytearray(bytes.fromhex("{a}"))
b = bytearray(bytes.fromhex("{b}"))
m = audiomixer.Mixer(voice_count=2, channel_count=1, bits_per_sample=8, samples_signed=False, sample_rate=11025,
    buffer_size=512)
m.voice[0].level = 0.7
m.voice[1].level = 0.45
m.voice[1].panning = 0.9
m.play(audiocore.RawSample(a, sample_rate=11025), voice=0)
m.play(audiocore.RawSample(b, sample_rate=11025), voice=1)
out = board.I2S0()
out.play(m)
time.sleep(0.3)
out.stop()
"""


def mixer8_case():
    rng = random.Random(8)
    a = [rng.randrange(256) for _ in range(400)]
    b = [rng.randrange(256) for _ in range(150)]
    _, rate, got = run(MIXER8.format(a=bytes(a).hex(), b=bytes(b).hex()))

    def narrowed(gain, byte):
        widened = ((byte ^ 0x80) - 256 if (byte ^ 0x80) > 127 else byte ^ 0x80) * 256
        v = scaled(gain, widened) >> 8  # the high byte, as a signed value
        return v

    mixed = []
    for j in range(400):
        acc = 0
        for data, level in ((a, 0.7), (b, 0.45)):
            if j < len(data) // 4 * 4:  # the mixer reads whole words: the last 2 bytes of b are not played
                acc = max(-128, min(127, acc + narrowed(gains(level, 0, 1)[0], data[j])))
        mixed.append(acc)
    # The unsigned mixer inverts the top bit; the codec takes the byte as two's complement.
    expected = []
    for v in mixed:
        byte = (v & 0xFF) ^ 0x80
        s = (byte - 256 if byte > 127 else byte) * 256
        expected.append((s, s))
    silence = (-32768, -32768)  # an unsigned mixer's silence (0x80) read as two's complement
    check("mixer 8-bit: rate", rate == 11025, rate)
    check("mixer 8-bit unsigned mono: samples", got[:400] == expected)
    check("mixer 8-bit: silence after", all(f == silence for f in got[400:]))


CONTROL = """\
import array, audiocore, board, time
out = board.I2S0()
out.play(audiocore.RawSample(array.array("h", [100, -100, 200, -200] * 400), channel_count=2, sample_rate=16000),
    loop=True)
time.sleep(1.5)
out.stop()
time.sleep(1.5)
"""


def control_case():
    """The control socket's read_audio: the stream's state while it plays and after it stops."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
    from ondrel_control import ControlClient
    with tempfile.TemporaryDirectory() as d:
        code = os.path.join(d, "code.py")
        with open(code, "w") as f:
            f.write(CONTROL)
        sock = os.path.join(d, "control.sock")
        proc = subprocess.Popen([ONDREL, "run", code, "--control", sock, "--wait-control"],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=dict(os.environ, ONDREL_HOME=d))
        with ControlClient(sock) as board:
            idle = board.request("read_audio")
            playing = None
            for _ in range(200):
                state = board.request("read_audio")
                if state["running"] and state["frames"] > 0:
                    playing = state
                    break
                time.sleep(0.02)
            stopped = None
            for _ in range(200):
                state = board.request("read_audio")
                if not state["running"]:
                    stopped = state
                    break
                time.sleep(0.02)
        proc.communicate(timeout=60)
    check("read_audio before playing", idle["configured"] is False and idle["first_sound_ms"] is None, idle)
    check("read_audio while playing", playing is not None and playing["rate"] == 16000
          and playing["word_size"] == 16 and playing["channels"] == 2 and playing["first_sound_ms"] is not None
          and playing["underruns"] == 0, playing)
    check("read_audio after stop", stopped is not None and stopped["frames"] >= playing["frames"], stopped)


def main():
    cases = [lambda c=c: wave_module_case(*c) for c in
             [(1, 1, 8000, 1001), (2, 1, 11025, 700), (1, 2, 22050, 1203), (2, 2, 44100, 2000), (2, 2, 16000, 333)]]
    if shutil.which("sox"):
        cases += [lambda: sox_case(["synth", "0.05", "sine", "440", "vol", "0.8"], 1, 2, 32000),
                  lambda: sox_case(["synth", "0.04", "square", "300", "sine", "500"], 2, 1, 8000)]
    else:
        print("sox is not installed: its files are not played (tools/setup.sh installs it)")
    cases += [lambda: raw_case("h", 2, 8000, 2 * 257), lambda: raw_case("H", 1, 16000, 300),
              lambda: raw_case("b", 1, 22050, 501), lambda: raw_case("B", 2, 8000, 2 * 150),
              loop_cases, stop_case, pause_case, mixer16_case, mixer8_case, control_case]
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        for f in [pool.submit(c) for c in cases]:
            f.result()
    if failures:
        print("%d failures" % len(failures))
        sys.exit(1)
    print("audio output: all cases pass")


main()
