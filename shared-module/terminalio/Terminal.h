// A text terminal drawn as glyph tiles of a tile grid: a scroll area whose rows form a ring (the grid's
// top-left tile names the oldest row shown), the cursor always on the bottom line shown, and an optional
// one-row status bar set through an operating-system command (ESC ] 0 ; text ESC \).
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/TileGrid.h"

// The longest escape sequence or UTF-8 character the terminal needs in one piece: ESC and 12 more bytes.
inline constexpr size_t TERMINALIO_PENDING_MAX = 13;

typedef struct terminalio_terminal_obj_t {
    hv_obj_base_t base;
    hv_obj_t font;      // a fontio.BuiltinFont (or lvfontio.OnDiskFont)
    uint16_t cursor_x;  // cell in the scroll area
    uint16_t cursor_y;
    displayio_tilegrid_t *scroll_area;  // null: the terminal is stopped and writes are ignored
    displayio_tilegrid_t *status_bar;   // one row, or null
    uint16_t status_x;
    uint16_t status_y;
    uint16_t first_row;
    uint16_t vt_scroll_top;  // the scrolling region: the whole area
    uint16_t vt_scroll_end;
    uint16_t osc_command;  // number of the operating-system command being received
    bool in_osc_command;
    // A sequence or character cut off by the end of a write, completed by the next write.
    uint8_t pending_len;
    uint8_t pending[TERMINALIO_PENDING_MAX];
} terminalio_terminal_obj_t;

void common_hal_terminalio_terminal_construct(terminalio_terminal_obj_t *self, displayio_tilegrid_t *scroll_area,
    hv_obj_t font, displayio_tilegrid_t *status_bar);
// Answers the bytes consumed: all of them (a cut-off tail is kept for the next write).
size_t common_hal_terminalio_terminal_write(terminalio_terminal_obj_t *self, const uint8_t *data, size_t len);
bool common_hal_terminalio_terminal_ready_to_tx(terminalio_terminal_obj_t *self);
uint16_t common_hal_terminalio_terminal_get_cursor_x(terminalio_terminal_obj_t *self);
uint16_t common_hal_terminalio_terminal_get_cursor_y(terminalio_terminal_obj_t *self);
// Fills the status bar with spaces, releasing the glyphs it showed.
void terminalio_terminal_clear_status_bar(terminalio_terminal_obj_t *self);
// The glyph of `codepoint` in `font` (FONTIO_NO_GLYPH when none); a wide glyph takes this tile and the next.
uint16_t terminalio_terminal_get_glyph_index(hv_obj_t font, hv_uint_t codepoint, bool *is_full_width);
