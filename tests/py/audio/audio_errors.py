# Every check and message of the audio sources and the I2S output. The messages are the board's own wording
# (CPython has no such modules); the files are made here byte by byte as the WAV format defines them.
import array
import struct

import audiobusio
import audiocore
import audiomixer
import board
import synthio


def attempt(what, fn):
    try:
        fn()
        print(what, "ok")
    except Exception as e:
        print(what, type(e).__name__, e)


def chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body


def fmt(audio_format=1, channels=1, rate=8000, bits=16, extra=b""):
    block = channels * bits // 8
    return struct.pack("<HHIIHH", audio_format, channels, rate, rate * block, block, bits) + extra


def riff(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def wav(name, data):
    with open(name, "wb") as f:
        f.write(data)
    return name


pcm = chunk(b"data", bytes(8))
attempt("good", lambda: audiocore.WaveFile(wav("good.wav", riff(chunk(b"fmt ", fmt()), pcm))))
attempt("list chunk", lambda: audiocore.WaveFile(wav("l.wav", riff(chunk(b"fmt ", fmt()), chunk(b"LIST", b"abc"), pcm))))
attempt("short", lambda: audiocore.WaveFile(wav("s.wav", b"RIFF\0\0")))
attempt("not riff", lambda: audiocore.WaveFile(wav("n.wav", b"RIFX" + bytes(12))))
attempt("not wave", lambda: audiocore.WaveFile(wav("w.wav", b"RIFF\0\0\0\0AVI fmt ")))
attempt("fmt size 41", lambda: audiocore.WaveFile(wav("f.wav", riff(chunk(b"fmt ", bytes(41))))))
attempt("fmt size missing", lambda: audiocore.WaveFile(wav("m.wav", b"RIFF\0\0\0\0WAVEfmt \x10\0")))
attempt("24 bits", lambda: audiocore.WaveFile(wav("b.wav", riff(chunk(b"fmt ", fmt(bits=24)), pcm))))
attempt("3 channels", lambda: audiocore.WaveFile(wav("c.wav", riff(chunk(b"fmt ", fmt(channels=3)), pcm))))
attempt("format 3", lambda: audiocore.WaveFile(wav("t.wav", riff(chunk(b"fmt ", fmt(audio_format=3)), pcm))))
attempt("ext 18 ok", lambda: audiocore.WaveFile(wav("e.wav", riff(chunk(b"fmt ", fmt(extra=b"\0\0")), pcm))))
attempt("ext 18 not 0", lambda: audiocore.WaveFile(wav("x.wav", riff(chunk(b"fmt ", fmt(extra=b"\1\0")), pcm))))
guid = b"\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71"
ext = fmt(0xFFFE, 2, 8000, 16, struct.pack("<HHIH", 22, 16, 3, 1) + guid)
attempt("extensible", lambda: audiocore.WaveFile(wav("k.wav", riff(chunk(b"fmt ", ext), pcm))))
ext_bad = fmt(0xFFFE, 2, 8000, 16, struct.pack("<HHIH", 22, 12, 3, 1) + guid)
attempt("extensible valid bits", lambda: audiocore.WaveFile(wav("v.wav", riff(chunk(b"fmt ", ext_bad), pcm))))
# A file of no channels or a rate of 0 is refused: the first reads as deinitialised, the second divides by 0.
attempt("0 channels", lambda: audiocore.WaveFile(wav("z.wav", riff(chunk(b"fmt ", fmt(channels=0)), pcm))))
attempt("rate 0", lambda: audiocore.WaveFile(wav("r.wav", riff(chunk(b"fmt ", fmt(rate=0)), pcm))))
attempt("no data chunk", lambda: audiocore.WaveFile(wav("d.wav", riff(chunk(b"fmt ", fmt())))))
attempt("chunk beyond", lambda: audiocore.WaveFile(wav("y.wav", riff(chunk(b"fmt ", fmt())) + b"LIST\xff\xff\xff\x7f")))
with open("good.wav", "r") as text:
    attempt("text file", lambda: audiocore.WaveFile(text))
attempt("not a file", lambda: audiocore.WaveFile(3))
attempt("three args", lambda: audiocore.WaveFile("good.wav", bytearray(8), 1))
attempt("buffer 7", lambda: audiocore.WaveFile("good.wav", bytearray(7)))
attempt("buffer 1025", lambda: audiocore.WaveFile("good.wav", bytearray(1025)))
attempt("buffer 8", lambda: audiocore.WaveFile("good.wav", bytearray(8)))
attempt("buffer bytes", lambda: audiocore.WaveFile("good.wav", bytes(8)))
w = audiocore.WaveFile("good.wav")
print(w.sample_rate, w.bits_per_sample, w.channel_count)
w.sample_rate = 12345
print(w.sample_rate)
with w as entered:
    print(entered is w)
attempt("after exit", lambda: w.channel_count)

attempt("raw float", lambda: audiocore.RawSample(array.array("f", [0.0])))
attempt("raw int32", lambda: audiocore.RawSample(array.array("i", [0])))
attempt("raw odd double", lambda: audiocore.RawSample(array.array("h", [0] * 6), channel_count=2, single_buffer=False))
attempt("raw even double", lambda: audiocore.RawSample(array.array("h", [0] * 8), channel_count=2, single_buffer=False))
for code in "bBhH":
    r = audiocore.RawSample(array.array(code, [0, 0]), sample_rate=16000)
    print(code, r.bits_per_sample, r.channel_count, r.sample_rate)
r = audiocore.RawSample(bytearray(4), channel_count=258)
print("channels kept to 8 bits", r.channel_count)
r = audiocore.RawSample(bytearray(4), channel_count=0)
attempt("0 channels reads as deinitialised", lambda: r.sample_rate)
r = audiocore.RawSample(bytes(4))
r.deinit()
r.deinit()
attempt("raw after deinit", lambda: r.bits_per_sample)

attempt("mixer bits 12", lambda: audiomixer.Mixer(bits_per_sample=12))
attempt("mixer voices 0", lambda: audiomixer.Mixer(voice_count=0))
attempt("mixer voices 256", lambda: audiomixer.Mixer(voice_count=256))
attempt("mixer channels 3", lambda: audiomixer.Mixer(channel_count=3))
attempt("mixer rate 0", lambda: audiomixer.Mixer(sample_rate=0))
attempt("mixer positional", lambda: audiomixer.Mixer(2))
m = audiomixer.Mixer(voice_count=2, sample_rate=8000)
s16 = audiocore.RawSample(array.array("h", [1, 2, 3, 4]), channel_count=2)
attempt("play int", lambda: m.play(3))
attempt("voice 2", lambda: m.play(s16, voice=2))
attempt("voice 258 is 2", lambda: m.play(s16, voice=258))
attempt("stop voice 2", lambda: m.stop_voice(2))
attempt("rate", lambda: m.play(audiocore.RawSample(array.array("h", [0, 0]), channel_count=2, sample_rate=8001)))
attempt("8 bits into 16", lambda: m.play(audiocore.RawSample(bytearray(4), channel_count=2)))
attempt("unsigned", lambda: m.play(audiocore.RawSample(array.array("H", [0, 0]), channel_count=2)))
mono_mixer = audiomixer.Mixer(channel_count=1)
attempt("stereo into mono", lambda: mono_mixer.play(s16))
attempt("mono into stereo", lambda: m.play(audiocore.RawSample(array.array("h", [0, 0]))))
print(m.play(s16, voice=1, loop=True) is m, m.playing, [v.playing for v in m.voice])
v = m.voice[1]
print(v.level, v.panning, v.loop)
v.end()
print(v.loop, v.playing)
v.stop(7)
print(v.playing, m.playing)
v.level = 2
v.panning = None
print(v.level, v.panning)
attempt("level str", lambda: setattr(v, "level", "loud"))
v.level = synthio.LFO()
print(type(v.level).__name__)
lone = audiomixer.MixerVoice()
print(lone.playing, lone.level)
attempt("lone voice play", lambda: lone.play(s16))
attempt("voice args", lambda: audiomixer.MixerVoice(1))
m.deinit()
attempt("mixer playing after deinit", lambda: m.playing)
attempt("mixer play after deinit", lambda: m.play(s16))
attempt("voice play after deinit", lambda: v.play(s16))

attempt("I2SOut pins", lambda: audiobusio.I2SOut(board.D2, board.D3, board.D4))
attempt("I2SOut not pins", lambda: audiobusio.I2SOut(1, 2, 3))
attempt("I2SOut main clock", lambda: audiobusio.I2SOut(board.D2, board.D3, board.D4, main_clock=4))
attempt("PDMIn", lambda: audiobusio.PDMIn(board.D2, board.D3))
out = board.I2S0()
print(out is board.I2S0(), out.playing, out.paused)
attempt("pause idle", lambda: out.pause())
out.resume()
attempt("play int", lambda: out.play(3))
attempt("play deinitialised", lambda: out.play(r))
out.stop()
with out as entered:
    print(entered is out)
attempt("playing after deinit", lambda: out.playing)
attempt("play after deinit", lambda: out.play(s16))
out.deinit()
print("done")
