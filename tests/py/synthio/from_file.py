# synthio.from_file: standard MIDI files written to the drive by hand (format 0, one track), the header's
# checks, the tempo from the division field, and a track whose data stops at a bad byte.
import synthio


def midi(body, fmt=0, tracks=1, division=(0, 96), tag=b"MTrk", length=None):
    n = len(body) if length is None else length
    return (b"MThd\x00\x00\x00\x06" + bytes([0, fmt, 0, tracks]) + bytes(division) + tag
            + bytes([n >> 24, (n >> 16) & 255, (n >> 8) & 255, n & 255]) + body)


def load(name, data, **kw):
    with open(name, "wb") as f:
        f.write(data)
    with open(name, "rb") as f:
        try:
            t = synthio.from_file(f, **kw)
            print(name, "tempo", t.tempo, "rate", t.sample_rate, "error", t.error_location)
        except Exception as e:
            print(name, type(e).__name__, e)


notes = b"\x00\x90\x3c\x40\x60\x80\x3c\x00\x00\xff\x2f\x00"
load("/ok.mid", midi(notes))
load("/rate.mid", midi(notes, division=(1, 0)), sample_rate=8000)
load("/smpte.mid", midi(notes, division=(0xE7, 40)))
load("/format1.mid", midi(notes, fmt=1))
load("/tracks.mid", midi(notes, tracks=2))
load("/short.mid", midi(notes)[:10])
load("/notrack.mid", midi(notes, tag=b"MTrX"))
load("/truncated.mid", midi(notes, length=100))
load("/huge.mid", midi(notes, length=0x7FFFFFFF))
load("/empty.mid", b"")
load("/bad_status.mid", midi(b"\x00\x90\x3c\x40\x10\x3c\x40"))
load("/bad_note.mid", midi(b"\x00\x90\xbc\x40"))
load("/bad_velocity.mid", midi(b"\x00\x90\x3c\xc0"))
load("/cut_event.mid", midi(b"\x00\x90\x3c"))
load("/cut_program.mid", midi(b"\x00\xc0"))
load("/bad_program.mid", midi(b"\x00\xc0\x80"))
load("/cut_delta.mid", midi(b"\x00\x90\x3c\x40\x81"))
load("/meta_first.mid", midi(b"\x00\xff\x51\x03\x07\xa1\x20\x00\x90\x3c\x40"))
load("/empty_track.mid", midi(b""))

with open("/ok.mid", "r") as f:
    try:
        synthio.from_file(f)
    except TypeError as e:
        print("text file", e)
f = open("/ok.mid", "rb")
f.close()
try:
    synthio.from_file(f)
except OSError as e:
    print("closed file", e.errno)
