/*
 * Turns a track's bytes into note callbacks and pauses in samples. A caller gets the tempo and
 * track length from the two header functions, calls synthio_midi_start once, then
 * synthio_midi_decode_until_pause after each pause. The reader's pos carries the state between
 * calls and always rests on an event's status byte or at the track's end.
 */
#include "shared-module/synthio/midi_reader.h"

#include <string.h>

namespace {

// Ends the track with an error found at `location`.
void track_error(synthio_midi_reader_t *r, size_t location) {
    r->error_location = (int32_t)location;
    // Moving pos to the end makes synthio_midi_ended true, which stops the decoding loops.
    r->pos = r->track_len;
}

// The delta time before the next event, in samples.
uint16_t decode_duration(synthio_midi_reader_t *r, uint32_t sample_rate) {
    uint32_t delta = 0;
    uint8_t c;
    do {
        if (r->pos >= r->track_len) {
            track_error(r, r->track_len);
            break;
        }
        c = r->track[r->pos++];
        // Seven bits per byte, high group first: 0x81 0x48 gives (1 << 7) | 72 = 200 ticks.
        delta = (delta << 7) | (c & 0x7F);
    } while (c & 0x80);
    // 200 ticks at 960 ticks per second and 22050 Hz give 4593 samples, the fraction dropped.
    // Tempo 0 gives no pause instead of a division by zero.
    return (uint16_t)(r->tempo == 0 ? 0 : delta * sample_rate / r->tempo);
}

// The `n` data bytes after the status byte at k: answers false after an error, which has ended the track.
bool take_data_bytes(synthio_midi_reader_t *r, size_t k, size_t n) {
    // The subtraction cannot wrap, because pos never passes track_len.
    if (r->track_len - r->pos < n) {
        track_error(r, k + 1);
        return false;
    }
    for (size_t i = 0; i < n; i++) {
        if (r->track[k + 1 + i] & 0x80) {
            // One past the bad byte: with the status at 10, a bad second data byte at 12 records
            // 13.
            track_error(r, k + 2 + i);
            return false;
        }
    }
    r->pos += n;
    return true;
}

void decode_event(synthio_midi_reader_t *r, synthio_midi_note_fun_t note_fun, void *context) {
    if (synthio_midi_ended(r)) {
        return;  // a delta time ran off the end: no event follows it
    }
    size_t k = r->pos;
    uint8_t status = r->track[r->pos++];
    if ((status & 0x80) == 0) {
        track_error(r, k + 1);
        return;
    }
    // The low four bits, the MIDI channel, are ignored, so notes of all channels reach the same
    // callback.
    switch (status >> 4) {
        case 0x8:
        case 0x9:
            if (take_data_bytes(r, k, 2)) {
                note_fun(context, r->track[k + 1], (status >> 4) == 0x9);  // velocity 0 also presses
            }
            break;
        case 0xA:
        case 0xB:
        case 0xE:
            // Not reported, but the data bytes must be consumed so that pos reaches the next delta
            // time.
            take_data_bytes(r, k, 2);
            break;
        case 0xC:
        case 0xD:
            take_data_bytes(r, k, 1);
            break;
        default:  // 0xF: meta and system events end the track
            r->pos = r->track_len;
            break;
    }
}

}  // namespace

uint16_t synthio_midi_decode_until_pause(
    synthio_midi_reader_t *r, uint32_t sample_rate, synthio_midi_note_fun_t note_fun, void *context) {
    uint16_t dur = 0;
    // Events with a zero delta between them are decoded in one call, so the notes of a chord
    // change together.
    do {
        decode_event(r, note_fun, context);
        if (synthio_midi_ended(r)) {
            break;
        }
        dur = decode_duration(r, sample_rate);
    } while (!synthio_midi_ended(r) && dur == 0);
    return dur;
}

uint16_t synthio_midi_start(
    synthio_midi_reader_t *r, uint32_t sample_rate, synthio_midi_note_fun_t note_fun, void *context) {
    r->pos = 0;
    r->error_location = -1;
    uint16_t dur = decode_duration(r, sample_rate);
    // A track that opens with a pause returns it before any event is decoded.
    if (dur == 0) {
        dur = synthio_midi_decode_until_pause(r, sample_rate, note_fun, context);
    }
    return dur;
}

bool synthio_midi_header_tempo(const uint8_t header[SYNTHIO_MIDI_HEADER_SIZE], uint32_t *tempo) {
    static const uint8_t format0_one_track[12] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    if (memcmp(header, format0_one_track, sizeof format0_one_track) != 0) {
        return false;
    }
    // The sign bit selects the timing format: 0xE7 is -25, so with 40 ticks per frame the tempo is
    // 1000; 0x01E0 is 480 ticks per quarter note, which gives 960.
    int8_t smpte = (int8_t)header[12];
    if (smpte < 0) {
        *tempo = (uint32_t)(-smpte * header[13]);
    } else {
        *tempo = 2 * (((uint32_t)header[12] << 8) | header[13]);
    }
    return true;
}

bool synthio_midi_track_length(const uint8_t chunk[SYNTHIO_MIDI_CHUNK_HEADER_SIZE], uint32_t *length) {
    if (memcmp(chunk, "MTrk", 4) != 0) {
        return false;
    }
    *length = ((uint32_t)chunk[4] << 24) | ((uint32_t)chunk[5] << 16) | ((uint32_t)chunk[6] << 8) | chunk[7];
    return true;
}
