// Calls into subsystems that are not part of this firmware yet. Each does what its subsystem does
// when no such device or object exists; a subsystem that lands replaces its entries here.
#pragma once

#include <stddef.h>
#include <stdint.h>


// Stops I2S audio output after a run: no I2S output exists.
void hook_audio_i2s_reset(void);
// SD-card start-up when the drive is mounted, and the chance to mount a card before a path is resolved
// (automount_sd_card, which the filesystem glue declares in extmod/vfs_system.h): this board mounts no card
// by itself (a program mounts one with storage.mount), so both do nothing.
void sdcardio_init(void);

// ---- Console, status bar and USB ----
// The display terminal the console is mirrored on: none is shown, so it is never started and clearing its
// status row does nothing.
bool hook_display_terminal_started(void);
void hook_display_status_bar_clear(void);
// Writes to the display terminal; on this board they go nowhere. Every console write reaches this writer
// unless display output is suppressed, so a unit test that reads the console puts its own writer here.
extern void (*hook_display_terminal_write)(const char *text, size_t length);
// Resets the Bluetooth stack: there is none.
void bleio_reset(void);
