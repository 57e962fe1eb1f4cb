// The synthesizer's constant tables: note frequencies of the top octave and the pitch-bend curve.
#pragma once

#include <stdint.h>

// Frequencies (Hz) of MIDI notes 120..131, C to B: the octave from which every note number is shifted down.
inline constexpr uint16_t synthio_notes[12] = {
    8372, 8870, 9397, 9956, 10548, 11175, 11840, 12544, 13290, 14080, 14917, 15804};

// (2^(k/12) - 1) * 32768, rounded, for k = 0..12 semitones.
inline constexpr uint16_t synthio_pitch_bend_table[13] = {
    0, 1948, 4013, 6200, 8517, 10972, 13573, 16329, 19248, 22341, 25618, 29090, 32768};

// The default note waveform: a two-sample square wave.
inline constexpr int16_t synthio_square_wave[2] = {-32768, 32767};
