// The host file behind the I2S codec's output: a WAV file of 16-bit stereo PCM. The header's sizes are
// brought up to date after every append, so the file is a valid WAV file whenever the board stops.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Creates (or truncates) `path` with an empty data chunk. 0, or a negative errno.
int wav_file_open(const char *path);
bool wav_file_is_open(void);
// The frame rate written into the header (the file holds one rate; the first stream's).
void wav_file_set_rate(uint32_t rate);
// Appends `frames` frames of interleaved left/right samples. 0, or a negative errno (the file is closed).
int wav_file_append(const int16_t *samples, size_t frames);
void wav_file_close(void);
