// Fuzz target: arbitrary bytes as a standard MIDI file through the reader (shared-module/synthio/
// midi_reader): the header's and the track chunk's checks, then every event and delta time of the track,
// read from an exact-size copy so that any read outside it is a sanitizer finding. A track must end after
// at most one decoding step per byte, with its position and error inside the track.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "shared-module/synthio/midi_reader.h"

namespace {

struct Notes {
    uint32_t events;
};

void count_note(void *context, uint8_t note, bool on) {
    (void)on;
    if (note > 127) {
        abort();  // a note byte with bit 7 set must be an error, never a note
    }
    ((Notes *)context)->events++;
}

void check(const synthio_midi_reader_t *r) {
    if (r->pos > r->track_len || r->error_location < -1 || r->error_location > (int32_t)r->track_len) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < SYNTHIO_MIDI_HEADER_SIZE + SYNTHIO_MIDI_CHUNK_HEADER_SIZE) {
        return 0;
    }
    uint32_t tempo;
    uint32_t length;
    if (!synthio_midi_header_tempo(data, &tempo)) {
        // Another header still gets its track read, at a tempo of its own bytes, so that the decoder is
        // fuzzed by every input; the header check itself has been exercised.
        tempo = ((uint32_t)data[12] << 8) | data[13];
    }
    if (!synthio_midi_track_length(data + SYNTHIO_MIDI_HEADER_SIZE, &length)) {
        length = (uint32_t)size;
    }
    size_t offset = SYNTHIO_MIDI_HEADER_SIZE + SYNTHIO_MIDI_CHUNK_HEADER_SIZE;
    size_t len = size - offset < length ? size - offset : length;
    uint8_t *track = (uint8_t *)malloc(len ? len : 1);
    memcpy(track, data + offset, len);

    static const uint32_t rates[] = {11025, 44100, 1};
    for (uint32_t rate : rates) {
        synthio_midi_reader_t r = {track, len, 0, -1, tempo};
        Notes notes = {0};
        synthio_midi_start(&r, rate, count_note, &notes);
        check(&r);
        size_t steps = 0;
        while (!synthio_midi_ended(&r)) {
            synthio_midi_decode_until_pause(&r, rate, count_note, &notes);
            check(&r);
            if (++steps > len + 1) {
                abort();  // every step consumes a byte: more steps than bytes is a hang
            }
        }
        if (notes.events > len / 3 + 1) {
            abort();  // a note event takes three bytes
        }
    }
    free(track);
    return 0;
}
