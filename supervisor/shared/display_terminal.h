// The console's terminal on a display: the terminal group (shown as displayio.ONDREL_TERMINAL) with its
// scroll area, logo and status bar, laid out for a display's size whenever a display is set up.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "shared-module/displayio/Group.h"
#include "shared-module/terminalio/Terminal.h"

// Read-only; bottom to top the scroll-area grid, the logo sprite and the status-bar grid.
extern displayio_group_t ondrel_splash;
extern terminalio_terminal_obj_t supervisor_terminal;

// Lays the terminal out for a display of width_px x height_px pixels; nothing when already started. Without
// memory for the tiles the terminal stays stopped.
void supervisor_start_terminal(uint16_t width_px, uint16_t height_px);
// After a program: a terminal laid out for this size keeps its text, and its grids, group and palettes are
// put back as they were made (the program may have changed them); otherwise it starts afresh.
void supervisor_terminal_reset_after_run(uint16_t width_px, uint16_t height_px);
// Frees the tiles; the grids are left empty and writes are ignored.
void supervisor_stop_terminal(void);
bool supervisor_terminal_started(void);

// A console write, shown when the terminal is started.
void supervisor_terminal_write(const char *text, size_t length);
// Blanks the status row (when the status bar stops being shown on the display).
void supervisor_terminal_clear_status_bar(void);
// Marks the objects the terminal's grids show: a program may have given them its own bitmap or shader.
void supervisor_terminal_collect_ptrs(void);
