// Calls into subsystems that are not part of this firmware yet. Each does what its subsystem does
// when no such device or object exists; a subsystem that lands replaces its entries here.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/qstr.h"

// Display refresh in the background tick: no displays exist.
void displayio_background(void);
// Stops I2S audio output after a run: no I2S output exists.
void hook_audio_i2s_reset(void);

// ---- Console, status bar and USB (the entries below are weak, so unit tests can stand in their own) ----
// The display terminal the console is mirrored on: none is shown, so it is never started and writes go
// nowhere; clearing its status row does nothing.
bool hook_display_terminal_started(void);
void hook_display_terminal_write(const char *text, size_t length);
void hook_display_status_bar_clear(void);
// The console byte that raises KeyboardInterrupt while code runs (-1: none armed), and raising it: no
// interpreter runs, so none is armed and nothing is interrupted.
int hook_interrupt_char(void);
void hook_keyboard_interrupt(void);
// The firmware's version string, shown in the status line.
const char *hook_firmware_version(void);
// Resets the Bluetooth stack: there is none.
void bleio_reset(void);

// ---- Module registry queries not built yet (weak, so the real definitions take over) ----
// Whether the built-in module table (or its extensible part) has a module of that name: the module
// registry is not built yet, so none (import completion offers nothing).
bool hook_builtin_module_exists(qstr name);
