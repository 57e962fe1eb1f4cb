#!/usr/bin/env python3
"""A WAV file on the drive plays through the I2S output while the program writes, renames, reads back and
lists files in a loop: the filesystem is shared by the interpreter and the playback thread. The codec's
output holds exactly the file's frames (then silence), every file reads back as written, and fsck.fat finds
the kept flash image's volume clean.

Usage: audio_filesystem.py <ondrel>
"""
import os
import random
import subprocess
import sys
import tempfile
import wave

ONDREL = sys.argv[1]

PROGRAM = """\
import audiocore, board, os, time
out = board.I2S0()
out.play(audiocore.WaveFile("tone.wav"))
n = 0
end = time.monotonic() + 2.0
while time.monotonic() < end:
    data = bytes((n + i) % 251 for i in range(700 + n % 300))
    with open("/a.bin", "wb") as f:
        f.write(data)
    os.rename("/a.bin", "/b%d.bin" % (n % 3))
    with open("/b%d.bin" % (n % 3), "rb") as f:
        if f.read() != data:
            print("read back differs", n)
    os.listdir("/")
    n += 1
out.stop()
print(n > 10, sorted(x for x in os.listdir("/") if x.endswith(".bin")))
"""


def main():
    with tempfile.TemporaryDirectory() as d:
        rng = random.Random(7)
        frames = 16000 * 3 // 2
        song = bytes(rng.randrange(256) for _ in range(frames * 4))
        with wave.open(os.path.join(d, "tone.wav"), "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(16000)
            w.writeframes(song)
        with open(os.path.join(d, "code.py"), "w") as f:
            f.write(PROGRAM)
        image = os.path.join(d, "flash.img")
        p = subprocess.run([ONDREL, "run", "code.py", "--add", "tone.wav", "--audio", "out.wav", "--flash", image],
                           cwd=d, capture_output=True, text=True, timeout=120)
        assert p.returncode == 0, (p.returncode, p.stdout, p.stderr)
        assert p.stdout == "True ['b0.bin', 'b1.bin', 'b2.bin']\n", p.stdout
        with wave.open(os.path.join(d, "out.wav")) as w:
            got = w.readframes(w.getnframes())
        # The output runs on in whole blocks of silence after the last frame until the program stops it.
        assert got[:len(song)] == song, "the played frames differ from the file's"
        assert got[len(song):] == bytes(len(got) - len(song)), "the output after the file is not silence"
        fsck = subprocess.run(["fsck.fat", "-n", image], capture_output=True, text=True, timeout=60)
        assert fsck.returncode == 0, fsck.stdout + fsck.stderr
    print("audio and files together: ok")


if __name__ == "__main__":
    main()
