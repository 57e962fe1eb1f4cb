# synthio's notes and voice slots: the module's helpers, pressing and releasing, the twelve slots, the note
# and envelope records. The tone values follow the note table (C8 = 8372 Hz) and the design's rules.
import synthio

# A4 is 8372 Hz * 2 ** -4.25, 0.001 Hz below 440 in single precision, as C8 in the table is rounded down.
print(round(synthio.midi_to_hz(69), 2), round(synthio.midi_to_hz(72), 2), synthio.voct_to_hz(7), synthio.voct_to_hz(4))
print(synthio.midi_to_hz(69) < 440, synthio.midi_to_hz(120), synthio.voct_to_hz(-11) < 0.6)
print(synthio.waveform_max_length, synthio.Synthesizer.max_polyphony)

s = synthio.Synthesizer(sample_rate=22050)
print(s.sample_rate, s.channel_count, s.bits_per_sample, s.envelope, s.pressed)
s.press(range(60, 72))
print(len(s.pressed), s.pressed[0], s.pressed[-1])
s.press(72)  # a 13th note: dropped, nothing raised
print(len(s.pressed), 72 in s.pressed, s.note_info(72))
s.release(60)
print(s.note_info(60), 60 in s.pressed)
s.press(72)  # the releasing slot is taken over
print(s.note_info(60), s.note_info(72), len(s.pressed))
s.release(100)  # not sounding: nothing happens
s.release_all()
print(s.pressed, s.note_info(65)[0])
s.release_all_then_press((1, 2))
print(s.pressed)
s.change(release=[1], press=[3])
print(s.pressed)
s.release_then_press(2, 4)
print(s.pressed)
s.press(4)  # already sounding: back to attack in its own slot
print(s.note_info(4)[0], s.pressed)

env = synthio.Envelope(attack_time=0.2, sustain_level=0.5)
print(env)
print(env.attack_time, env.decay_time, env.release_time, env.attack_level, env.sustain_level)
print(len(env), env[4], tuple(env), env.count(0.5), env.index(0.2))
print(isinstance(env, tuple), synthio.Envelope())
s.envelope = env
print(s.envelope is env)
s.envelope = None
print(s.envelope)

note = synthio.Note(261.5, panning=-1, amplitude=0.5, bend=1)
print(note)
note.frequency = 100
note.amplitude = synthio.LFO(rate=2)
print(note.frequency, type(note.amplitude).__name__, note.envelope, note.filter)
f = synthio.Biquad(synthio.FilterMode.HIGH_SHELF, 1000, A=2)
note.filter = f
print(note.filter is f, f.mode, f.frequency, f.A, f.Q)
print(synthio.Biquad(synthio.FilterMode.PEAKING_EQ, 500).A)
print([synthio.FilterMode.LOW_PASS, synthio.FilterMode.PEAKING_EQ, synthio.EnvelopeState.SUSTAIN])
s.press(note)
print(note in s.pressed, s.note_info(note)[0])
print(s.note_info(synthio.Note(5)))

lfo = synthio.LFO(rate=100)
print(s.blocks, type(s.blocks).__name__)
s.blocks.append(lfo)
print(len(s.blocks))
s.change(retrigger=lfo)
print(lfo.phase)
