// Calls into subsystems that are not part of this firmware yet. Each does what its subsystem does
// when no such device or object exists; a subsystem that lands replaces its entries here.
#pragma once

// Display refresh in the background tick: no displays exist.
void displayio_background(void);
// The drive's periodic flush countdown and the flush it requests: no drive is mounted.
void filesystem_tick(void);
void filesystem_background(void);
// Stops I2S audio output after a run: no I2S output exists.
void hook_audio_i2s_reset(void);
