# synthio's argument checks: each bad argument raises the documented exception and message.
import array
import synthio


def attempt(label, fn):
    try:
        fn()
        print(label, "accepted")
    except Exception as e:
        print(label, type(e).__name__, e)


attempt("waveform type", lambda: synthio.Synthesizer(waveform=array.array("H", [0, 1])))
attempt("waveform short", lambda: synthio.Synthesizer(waveform=array.array("h", [0])))
attempt("waveform long", lambda: synthio.Note(1, waveform=array.array("h", [0]) * 16385))
attempt("ring waveform type", lambda: synthio.Note(1, ring_waveform=b"ab"))
attempt("channel_count", lambda: synthio.Synthesizer(channel_count=3))
attempt("envelope", lambda: synthio.Synthesizer(envelope=(0.1, 0.1, 0.1, 1, 1)))
attempt("note envelope", lambda: synthio.Note(1, envelope=3))
attempt("attack_time type", lambda: synthio.Envelope(attack_time="1"))
attempt("release_time negative", lambda: synthio.Envelope(release_time=-0.5))
attempt("attack_level range", lambda: synthio.Envelope(attack_level=1.5))
attempt("sustain_level range", lambda: synthio.Envelope(sustain_level=-0.1))
attempt("envelope positional", lambda: synthio.Envelope(0.1))

s = synthio.Synthesizer()
attempt("note 128", lambda: s.press(128))
attempt("note -1", lambda: s.release([-1]))
attempt("note type", lambda: s.press(1.5))
attempt("note in list", lambda: s.change(press=[60, "C"]))
attempt("retrigger", lambda: s.change(retrigger=5))
attempt("retrigger item", lambda: s.change(retrigger=[synthio.LFO(), 5]))

n = synthio.Note(440)
attempt("frequency high", lambda: setattr(n, "frequency", 32768))
attempt("frequency negative", lambda: synthio.Note(-1))
attempt("ring_frequency", lambda: setattr(n, "ring_frequency", 40000))
attempt("frequency type", lambda: synthio.Note("440"))
attempt("panning type", lambda: setattr(n, "panning", "left"))
attempt("bend type", lambda: synthio.Note(1, bend=[]))
attempt("filter type", lambda: setattr(n, "filter", synthio.LFO()))
attempt("biquad mode", lambda: synthio.Biquad(3, 1000))
attempt("biquad frequency", lambda: synthio.Biquad(synthio.FilterMode.LOW_PASS, "x"))
attempt("voct high", lambda: synthio.voct_to_hz(11.5))
attempt("voct low", lambda: synthio.voct_to_hz(-12))
attempt("midi type", lambda: synthio.midi_to_hz("69"))

t = synthio.MidiTrack(b"\x00\x90\x3c\x40", 100)
attempt("tempo 0", lambda: setattr(t, "tempo", 0))
attempt("tempo type", lambda: setattr(t, "tempo", "fast"))
attempt("track buffer", lambda: synthio.MidiTrack(5, 100))
attempt("from_file name", lambda: synthio.from_file("song.mid"))
attempt("from_file bytes", lambda: synthio.from_file(b"MThd"))

for obj in (s, t):
    obj.deinit()
    obj.deinit()
    attempt(type(obj).__name__ + " after deinit", lambda: obj.sample_rate)
attempt("press after deinit", lambda: s.press(60))
attempt("pressed after deinit", lambda: s.pressed)
attempt("tempo after deinit", lambda: t.tempo)
with synthio.Synthesizer() as s2:
    print("with", s2.sample_rate)
attempt("after with", lambda: s2.blocks)
