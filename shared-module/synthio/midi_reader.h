// Reading standard MIDI files: the file header's checks and timing, the track chunk's header, and the
// decoder of a track's events.
//
// The decoder reads note-on and note-off events separated by variable-length delta times; the pause
// before the next event is given in samples. Running status is not supported and a track ends at its
// first meta or system event. Malformed data never raises: it records error_location and ends the track.
// Every read is bounded by the track's length.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef struct synthio_midi_reader_t {
    const uint8_t *track;  // the track's event bytes
    size_t track_len;
    size_t pos;              // next byte to decode
    int32_t error_location;  // -1: no error
    uint32_t tempo;          // MIDI ticks per second
} synthio_midi_reader_t;

// Called for each note event: note 0..127, on (pressed) or off (released).
typedef void (*synthio_midi_note_fun_t)(void *context, uint8_t note, bool on);

inline bool synthio_midi_ended(const synthio_midi_reader_t *r) { return r->pos >= r->track_len; }

// From the track's start: answers the first pause in samples at `sample_rate`, after the events before it.
uint16_t synthio_midi_start(
    synthio_midi_reader_t *r, uint32_t sample_rate, synthio_midi_note_fun_t note_fun, void *context);
// Decodes events until a pause or the end; answers the pause in samples (0 at the end). A pause longer than
// 65535 samples keeps its low 16 bits.
uint16_t synthio_midi_decode_until_pause(
    synthio_midi_reader_t *r, uint32_t sample_rate, synthio_midi_note_fun_t note_fun, void *context);

inline constexpr size_t SYNTHIO_MIDI_HEADER_SIZE = 14;
inline constexpr size_t SYNTHIO_MIDI_CHUNK_HEADER_SIZE = 8;
// A header of a format-0 file with one track: its tempo in ticks per second (SMPTE frames per second times
// ticks per frame, or twice the ticks per quarter note, 120 beats per minute). False for any other header.
bool synthio_midi_header_tempo(const uint8_t header[SYNTHIO_MIDI_HEADER_SIZE], uint32_t *tempo);
// A track chunk's header ("MTrk" and a big-endian length): its length. False for another chunk.
bool synthio_midi_track_length(const uint8_t chunk[SYNTHIO_MIDI_CHUNK_HEADER_SIZE], uint32_t *length);
