// Calls into subsystems that are not part of this firmware yet. Each does what its subsystem does
// when no such device or object exists; a subsystem that lands replaces its entries here.
#pragma once

#include <stddef.h>
#include <stdint.h>


// ---- Console, status bar and USB ----
// The display terminal the console is mirrored on: none is shown, so it is never started and clearing its
// status row does nothing.
bool hook_display_terminal_started(void);
void hook_display_status_bar_clear(void);
// Writes to the display terminal; on this board they go nowhere. Every console write reaches this writer
// unless display output is suppressed, so a unit test that reads the console puts its own writer here.
extern void (*hook_display_terminal_write)(const char *text, size_t length);
