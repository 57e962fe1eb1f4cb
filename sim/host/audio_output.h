// `--audio FILE` of `ondrel boot` and `ondrel run`: the board's I2S output written to a WAV file.
#pragma once

// Sends the I2S codec's frames to `path` and has a summary logged at power-off. Prints why and answers
// false when the file cannot be made.
bool audio_output_open(const char *path);
