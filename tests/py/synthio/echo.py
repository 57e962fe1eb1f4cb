# audiodelays.Echo: its arguments, properties and checks, and playing sources through it.
import array
import audiocore
import audiodelays
import synthio


def attempt(label, fn):
    try:
        r = fn()
        print(label, "accepted", r if r is not None else "")
    except Exception as e:
        print(label, type(e).__name__, e)


e = audiodelays.Echo()
print(e.delay_ms, e.decay, e.mix, e.freq_shift, e.playing, e.sample_rate, e.bits_per_sample, e.channel_count)
attempt("bits 24", lambda: audiodelays.Echo(bits_per_sample=24))
attempt("max_delay_ms 0", lambda: audiodelays.Echo(max_delay_ms=0))
attempt("max_delay_ms 4001", lambda: audiodelays.Echo(max_delay_ms=4001))
attempt("channel_count 0", lambda: audiodelays.Echo(channel_count=0))
attempt("sample_rate 0", lambda: audiodelays.Echo(sample_rate=0))
attempt("decay type", lambda: audiodelays.Echo(decay="x"))
attempt("positional", lambda: audiodelays.Echo(500))
attempt("mix block", lambda: audiodelays.Echo(mix=synthio.LFO()).mix)
e.delay_ms = 100
e.decay = 0.25
e.mix = synthio.Math(synthio.MathOperation.SUM, 0.1, 0.2)
e.freq_shift = False
print(e.delay_ms, e.decay, type(e.mix).__name__, e.freq_shift)
attempt("delay_ms type", lambda: setattr(e, "delay_ms", None) or e.delay_ms)
attempt("mix type", lambda: setattr(e, "mix", "a"))

raw = audiocore.RawSample(array.array("h", [1000, -1000] * 50), sample_rate=8000)
e.play(raw)
print("playing", e.playing)
e.stop()
print("stopped", e.playing)
e.play(raw, loop=True)
print("looping", e.playing)
attempt("play 8-bit", lambda: e.play(audiocore.RawSample(bytearray(8), sample_rate=8000)))
attempt("play rate", lambda: e.play(audiocore.RawSample(array.array("h", [0, 0]), sample_rate=11025)))
attempt("play stereo", lambda: e.play(audiocore.RawSample(array.array("h", [0, 0]), sample_rate=8000,
                                                          channel_count=2)))
attempt("play other", lambda: e.play(5))
attempt("play synthesizer", lambda: e.play(synthio.Synthesizer(sample_rate=8000)))
stereo = audiodelays.Echo(channel_count=2, sample_rate=11025, bits_per_sample=8, samples_signed=False)
print(stereo.channel_count, stereo.sample_rate, stereo.bits_per_sample)
with audiodelays.Echo() as e2:
    print("with", e2.playing)
attempt("after with", lambda: e2.playing)
e.deinit()
e.deinit()
attempt("after deinit", lambda: e.delay_ms)
attempt("play after deinit", lambda: e.play(raw))
