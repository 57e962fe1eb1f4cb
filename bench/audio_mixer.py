#!/usr/bin/env python3
"""Audio mixing benchmark: a 10-second WAV file (44.1 kHz, 16-bit stereo: 176.4 kB/s on the wire) played
through audiomixer.Mixer with 1, 4 and 8 voices (each voice streams the file from the drive through a
WaveFile of its own) into board.I2S0(), while a Python loop computes on the interpreter's thread, on
`ondrel run --real-time` in the board's default arena.

For each voice count it prints the underruns the simulated codec counted (a block not queued in time), the
host CPU time the playback thread spent per second of sound (filling blocks: the mixing and the WAV reads;
the codec counts each writing thread from its first write), and that figure times 50, the host's speed per
core over the board's (about 26,000 CoreMark here against 515 for the 128 MHz Cortex-M33), as the share of
the board's processor the playback would take. The reference beside it is the real-time budget: one second
of processor per second of sound.

usage: bench/audio_mixer.py --ondrel build-rel/sim/host/ondrel   (a -DCMAKE_BUILD_TYPE=Release build)
"""
import argparse
import array
import math
import os
import re
import subprocess
import tempfile
import wave

RATE = 44100
SECONDS = 10
HOST_OVER_BOARD = 50

PROGRAM = """\
import audiocore, audiomixer, board, time
voices = {voices}
m = audiomixer.Mixer(voice_count=voices, channel_count=2, sample_rate={rate}, buffer_size=2048)
for i in range(voices):
    m.voice[i].level = 1 / voices
    m.play(audiocore.WaveFile("tone.wav"), voice=i)
out = board.I2S0()
out.play(m)
t = time.monotonic()
x = 0
rounds = 0
while m.playing:
    for i in range(1000):
        x = (x * 31 + i) % 1000003
    rounds += 1
print(rounds, time.monotonic() - t)
out.stop()
"""

SUMMARY = re.compile(r"i2s: (\d+) frames in (\d+) blocks, (\d+) underruns, first sound at (-?\d+) ms, "
                     r"playback CPU ([0-9.]+) s")


def tone(path):
    samples = array.array("h")
    for n in range(RATE * SECONDS):
        v = int(12000 * math.sin(2 * math.pi * 440 * n / RATE))
        samples.extend((v, -v))
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(samples.tobytes())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ondrel", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as d:
        wav = os.path.join(d, "tone.wav")
        tone(wav)
        print(f"{SECONDS} s of {RATE} Hz 16-bit stereo through the mixer, board arena (350568 bytes), real time")
        print("voices  underruns  playback CPU per s of sound  x%d (board's share)  python loop rounds/s"
              % HOST_OVER_BOARD)
        for voices in (1, 4, 8):
            code = os.path.join(d, "code.py")
            with open(code, "w") as f:
                f.write(PROGRAM.format(voices=voices, rate=RATE))
            log = os.path.join(d, "diag%d.log" % voices)
            p = subprocess.run([args.ondrel, "run", code, "--real-time", "--add", wav, "--audio",
                                os.path.join(d, "out.wav"), "--log", log], capture_output=True, text=True,
                               timeout=120)
            with open(log) as f:
                m = SUMMARY.search(f.read())
            if p.returncode != 0 or m is None:
                print(f"{voices}: the run failed ({p.returncode}): {p.stdout}{p.stderr}")
                continue
            frames, _, underruns, _, cpu = m.groups()
            sound_s = int(frames) / RATE
            per_s = float(cpu) / sound_s
            rounds, elapsed = p.stdout.split()
            print(f"{voices:6}  {int(underruns):9}  {per_s * 1000:23.2f} ms  {per_s * HOST_OVER_BOARD * 100:18.1f} %"
                  f"  {int(rounds) / float(elapsed):20.1f}")


if __name__ == "__main__":
    main()
