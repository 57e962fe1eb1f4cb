// The terminal's character handling: UTF-8 decoding, control codes, escape sequences, the status bar and
// scrolling by rotating the scroll area's ring of rows.
#include "shared-module/terminalio/Terminal.h"

#include <string.h>

#include "shared-bindings/fontio/BuiltinFont.h"
#include "shared-bindings/lvfontio/OnDiskFont.h"
#include "shared-module/fontio/BuiltinFont.h"
#include "shared-module/lvfontio/OnDiskFont.h"

namespace {

static_assert(LVFONTIO_NO_GLYPH == FONTIO_NO_GLYPH, "both fonts answer the same mark for no glyph");

constexpr uint8_t esc = 0x1B;
// An escape sequence's numbers: the first of at most 5 digits, the extra ones of CSI read up to this
// position of the bytes after ESC.
constexpr size_t max_digits = 5;
constexpr size_t extra_numbers_end = 11;

// What a step over the input answers when its bytes end before the character or sequence does.
constexpr size_t incomplete = 0;

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// The character at s (length `*n` bytes). A byte that starts no well-formed sequence stands for itself; *n = 0
// when the sequence is cut off by the end of the input.
hv_uint_t decode_utf8(const uint8_t *s, size_t avail, size_t *n) {
    uint8_t lead = s[0];
    size_t more = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    hv_uint_t c = lead & (0x3F >> more);
    for (size_t k = 1; k <= more; k++) {
        if (k >= avail) {
            *n = incomplete;
            return 0;
        }
        if ((s[k] & 0xC0) != 0x80) {
            *n = 1;
            return lead;
        }
        c = (c << 6) | (s[k] & 0x3F);
    }
    *n = more + 1;
    return more == 0 ? lead : c;
}

uint16_t grid_width(const displayio_tilegrid_t *grid) { return grid->width_in_tiles; }
uint16_t grid_height(const displayio_tilegrid_t *grid) { return grid->height_in_tiles; }

lvfontio_ondiskfont_t *ondiskfont(hv_obj_t font) {
    return hv_obj_is_type(font, &lvfontio_ondiskfont_type) ? (lvfontio_ondiskfont_t *)HV_OBJ_TO_PTR(font) : nullptr;
}

// The glyph a cell shows is handed back to an on-disk font, which counts the cells showing each slot.
void release_cell(terminalio_terminal_obj_t *self, displayio_tilegrid_t *grid, uint16_t x, uint16_t y) {
    if (x >= grid->width_in_tiles || y >= grid->height_in_tiles) return;
    if (lvfontio_ondiskfont_t *font = ondiskfont(self->font)) {
        common_hal_lvfontio_ondiskfont_release_glyph(font, common_hal_displayio_tilegrid_get_tile(grid, x, y));
    }
}

// A glyph the grid's bitmap does not hold is not drawn; nor is a cell past the grid's end.
void store_cell(displayio_tilegrid_t *grid, uint16_t x, uint16_t y, uint16_t index) {
    if (index < grid->tiles_in_bitmap && x < grid->width_in_tiles && y < grid->height_in_tiles) {
        common_hal_displayio_tilegrid_set_tile(grid, x, y, index);
    }
}

void clear_cell(terminalio_terminal_obj_t *self, displayio_tilegrid_t *grid, uint16_t x, uint16_t y, bool release) {
    if (release) release_cell(self, grid, x, y);
    bool full_width = false;
    uint16_t space = terminalio_terminal_get_glyph_index(self->font, ' ', &full_width);
    store_cell(grid, x, y, space == FONTIO_NO_GLYPH ? 0 : space);
}

void clear_row(terminalio_terminal_obj_t *self, displayio_tilegrid_t *grid, uint16_t from_x, uint16_t y) {
    for (uint16_t x = from_x; x < grid_width(grid); x++) clear_cell(self, grid, x, y, true);
}

void fill_with_spaces(terminalio_terminal_obj_t *self, displayio_tilegrid_t *grid, bool release) {
    for (uint16_t y = 0; y < grid_height(grid); y++) {
        for (uint16_t x = 0; x < grid_width(grid); x++) clear_cell(self, grid, x, y, release);
    }
}

// At the end of a row to column 0 of the next; past the last row back to row 0. The status bar's cursor is
// not wrapped: text longer than the bar is cut at its end (wrapping would write the tail over the start).
void advance_cursor(bool status_bar, uint16_t width, uint16_t height, uint16_t *x, uint16_t *y) {
    (*x)++;
    if (status_bar) return;
    if (*x >= width) {
        *x = 0;
        (*y)++;
    }
    if (*y >= height) *y = 0;
}

void normalise_cursor(terminalio_terminal_obj_t *self, uint16_t previous_y);

// Places `character` at the scroll area's cursor or the status bar's and advances that cursor.
void set_tile(terminalio_terminal_obj_t *self, bool status_bar, hv_uint_t character, bool release) {
    displayio_tilegrid_t *grid = status_bar ? self->status_bar : self->scroll_area;
    uint16_t *x = status_bar ? &self->status_x : &self->cursor_x;
    uint16_t *y = status_bar ? &self->status_y : &self->cursor_y;
    uint16_t width = grid_width(grid), height = grid_height(grid);
    if (release) release_cell(self, grid, *x, *y);
    bool full_width = false;
    uint16_t index = terminalio_terminal_get_glyph_index(self->font, character, &full_width);
    if (index == FONTIO_NO_GLYPH) return;
    if (full_width && *x == width - 1) {
        // Both halves go to the next row. On the scroll area that row is made the bottom line first: when
        // it is the oldest row shown, the screen scrolls now rather than blanking the glyph afterwards.
        clear_cell(self, grid, *x, *y, false);
        uint16_t row = *y;
        advance_cursor(status_bar, width, height, x, y);
        if (status_bar) {
            // No next row: the glyph is cut off with the rest of the text.
            if (lvfontio_ondiskfont_t *font = ondiskfont(self->font)) {
                common_hal_lvfontio_ondiskfont_release_glyph(font, index);
                common_hal_lvfontio_ondiskfont_release_glyph(font, index + 1u);
            }
            return;
        }
        normalise_cursor(self, row);
        release_cell(self, grid, *x, *y);
    }
    store_cell(grid, *x, *y, index);
    advance_cursor(status_bar, width, height, x, y);
    if (full_width) {
        release_cell(self, grid, *x, *y);
        store_cell(grid, *x, *y, (uint16_t)(index + 1));
        advance_cursor(status_bar, width, height, x, y);
    }
}

// Keeps the cursor on the bottom line shown: entering the oldest row shown scrolls the ring by one row and
// blanks the row the cursor entered.
void normalise_cursor(terminalio_terminal_obj_t *self, uint16_t previous_y) {
    displayio_tilegrid_t *grid = self->scroll_area;
    uint16_t width = grid_width(grid), height = grid_height(grid);
    if (self->cursor_x >= width) {
        self->cursor_y++;
        self->cursor_x %= width;
    }
    if (self->cursor_y >= height) self->cursor_y %= height;
    if (self->cursor_y == previous_y || self->cursor_y != grid->top_left_y) return;
    if (self->vt_scroll_top == 0 && self->vt_scroll_end == height - 1) {
        common_hal_displayio_tilegrid_set_top_left(grid, 0, (uint16_t)((self->cursor_y + 1) % height));
    }
    clear_row(self, grid, 0, self->cursor_y);
    self->cursor_x = 0;
}

// Reads at most `max_digits` digits at s[*i]; 0 without any.
uint32_t read_number(const uint8_t *s, size_t avail, size_t *i, size_t limit) {
    uint32_t n = 0;
    size_t start = *i;
    while (*i < avail && *i < limit && *i - start < max_digits && is_digit(s[*i])) {
        n = n * 10 + (uint32_t)(s[*i] - '0');
        (*i)++;
    }
    return n;
}

void move_cursor_to(terminalio_terminal_obj_t *self, uint32_t row, uint32_t col) {
    displayio_tilegrid_t *grid = self->scroll_area;
    uint16_t width = grid_width(grid), height = grid_height(grid);
    uint32_t r = (row == 0 ? 1 : row) - 1;
    uint32_t c = (col == 0 ? 1 : col) - 1;
    if (r > (uint32_t)height - 1) r = height - 1;
    if (c > (uint32_t)width - 1) c = width - 1;
    self->cursor_x = (uint16_t)c;
    self->cursor_y = (uint16_t)((grid->top_left_y + r) % height);
}

void clear_screen(terminalio_terminal_obj_t *self) {
    common_hal_displayio_tilegrid_set_top_left(self->scroll_area, 0, 0);
    self->cursor_x = 0;
    self->cursor_y = 0;
    fill_with_spaces(self, self->scroll_area, true);
}

// The escape sequence at s[0] = ESC: the bytes it consumes, or `incomplete`.
size_t escape_sequence(terminalio_terminal_obj_t *self, const uint8_t *data, size_t avail) {
    const uint8_t *s = data + 1;
    size_t n_s = avail - 1;
    if (n_s == 0) return incomplete;
    if (s[0] != '[' && s[0] != ']') return 1;  // ESC alone is ignored
    size_t i = 1;
    uint32_t n = read_number(s, n_s, &i, n_s);
    if (i >= n_s) return incomplete;
    uint8_t t = s[i];
    if (s[0] == ']') {
        if (t != ';') return 1;
        self->in_osc_command = true;
        self->osc_command = n > 0xFFFF ? 0xFFFF : (uint16_t)n;
        return 1 + i + 1;
    }
    uint32_t col = 0;
    if (t == ';') {
        for (int extra = 0; extra < 2 && i < n_s && s[i] == ';'; extra++) {
            i++;
            uint32_t m = read_number(s, n_s, &i, extra_numbers_end);
            if (extra == 0) col = m;
        }
        if (i >= n_s) return incomplete;
        t = s[i];
    }
    switch (t) {
        case '?':
            // Not a sequence this terminal knows: what follows ESC is shown as text.
            return 1;
        case 'D':
            self->cursor_x = n >= self->cursor_x ? 0 : (uint16_t)(self->cursor_x - n);
            break;
        case 'H':
            move_cursor_to(self, n, col);
            break;
        case 'J':
            if (n == 2) clear_screen(self);
            break;
        case 'K':
            clear_row(self, self->scroll_area, self->cursor_x, self->cursor_y);
            break;
        default:
            break;
    }
    return 1 + i + 1;
}

// One character of status-bar text, or the ESC \ that ends it.
size_t status_bar_step(terminalio_terminal_obj_t *self, const uint8_t *s, size_t avail) {
    if (s[0] == esc) {
        if (avail < 2) return incomplete;
        if (s[1] == '\\') {
            self->in_osc_command = false;
            self->status_x = 0;
            self->status_y = 0;
            return 2;
        }
    }
    size_t n;
    hv_uint_t c = decode_utf8(s, avail, &n);
    if (n == incomplete) return incomplete;
    displayio_tilegrid_t *bar = self->status_bar;
    if (self->osc_command == 0 && bar != nullptr && self->status_x < grid_width(bar)
        && self->status_y < grid_height(bar)) {
        if (self->status_x == 0 && self->status_y == 0) terminalio_terminal_clear_status_bar(self);
        set_tile(self, true, c, true);
    }
    return n;
}

// One character, control code or escape sequence on the scroll area.
size_t scroll_area_step(terminalio_terminal_obj_t *self, const uint8_t *s, size_t avail) {
    size_t n;
    hv_uint_t c = decode_utf8(s, avail, &n);
    if (n == incomplete) return incomplete;
    uint16_t previous_y = self->cursor_y;
    if (c >= 32) {
        set_tile(self, false, c, true);
    } else {
        switch (c) {
            case 8:
                if (self->cursor_x > 0) self->cursor_x--;
                break;
            case 9:
                for (int k = 0; k < 4; k++) set_tile(self, false, ' ', true);
                break;
            case 10:
                self->cursor_y++;
                break;
            case 13:
                self->cursor_x = 0;
                break;
            case esc:
                // A sequence places the cursor itself: it is not kept on the bottom line.
                return escape_sequence(self, s, avail);
            default:
                break;
        }
    }
    normalise_cursor(self, previous_y);
    return n;
}

size_t step(terminalio_terminal_obj_t *self, const uint8_t *s, size_t avail) {
    return self->in_osc_command ? status_bar_step(self, s, avail) : scroll_area_step(self, s, avail);
}

void hold(terminalio_terminal_obj_t *self, const uint8_t *s, size_t n) {
    if (n > TERMINALIO_PENDING_MAX) n = TERMINALIO_PENDING_MAX;
    memcpy(self->pending, s, n);
    self->pending_len = (uint8_t)n;
}

}  // namespace

uint16_t terminalio_terminal_get_glyph_index(hv_obj_t font, hv_uint_t codepoint, bool *is_full_width) {
    *is_full_width = false;
    if (lvfontio_ondiskfont_t *ondisk = ondiskfont(font)) {
        return common_hal_lvfontio_ondiskfont_cache_glyph(ondisk, (uint32_t)codepoint, is_full_width);
    }
    if (hv_obj_is_type(font, &fontio_builtinfont_type)) {
        return fontio_builtinfont_get_glyph_index((const fontio_builtinfont_t *)HV_OBJ_TO_PTR(font), codepoint);
    }
    return FONTIO_NO_GLYPH;
}

void common_hal_terminalio_terminal_construct(terminalio_terminal_obj_t *self, displayio_tilegrid_t *scroll_area,
    hv_obj_t font, displayio_tilegrid_t *status_bar) {
    self->font = font;
    self->scroll_area = scroll_area;
    self->status_bar = status_bar;
    self->cursor_x = 0;
    self->cursor_y = 0;
    self->status_x = 0;
    self->status_y = 0;
    self->first_row = 0;
    self->vt_scroll_top = 0;
    self->vt_scroll_end = (uint16_t)(grid_height(scroll_area) - 1);
    self->osc_command = 0;
    self->in_osc_command = false;
    self->pending_len = 0;
    fill_with_spaces(self, scroll_area, false);
    if (status_bar != nullptr) fill_with_spaces(self, status_bar, false);
    // Row 0 is the bottom line shown.
    common_hal_displayio_tilegrid_set_top_left(scroll_area, 0, 1);
}

size_t common_hal_terminalio_terminal_write(terminalio_terminal_obj_t *self, const uint8_t *data, size_t len) {
    displayio_tilegrid_t *grid = self->scroll_area;
    if (grid == nullptr || grid_width(grid) == 0 || grid_height(grid) == 0) return len;
    // The grid may have been given another size since the cursor was placed.
    self->cursor_x %= grid_width(grid);
    self->cursor_y %= grid_height(grid);
    size_t i = 0;
    if (self->pending_len > 0) {
        // The held bytes with enough of the new ones to finish what they began.
        uint8_t joined[2 * TERMINALIO_PENDING_MAX];
        size_t held = self->pending_len;
        size_t taken = len < TERMINALIO_PENDING_MAX ? len : TERMINALIO_PENDING_MAX;
        memcpy(joined, self->pending, held);
        memcpy(joined + held, data, taken);
        self->pending_len = 0;
        size_t pos = 0;
        while (pos < held) {
            size_t n = step(self, joined + pos, held + taken - pos);
            if (n == incomplete) {
                hold(self, joined + pos, held + taken - pos);
                return len;
            }
            pos += n;
        }
        i = pos - held;
    }
    while (i < len) {
        size_t n = step(self, data + i, len - i);
        if (n == incomplete) {
            hold(self, data + i, len - i);
            break;
        }
        i += n;
    }
    return len;
}

bool common_hal_terminalio_terminal_ready_to_tx(terminalio_terminal_obj_t *self) {
    return self->scroll_area != nullptr;
}

uint16_t common_hal_terminalio_terminal_get_cursor_x(terminalio_terminal_obj_t *self) { return self->cursor_x; }

uint16_t common_hal_terminalio_terminal_get_cursor_y(terminalio_terminal_obj_t *self) { return self->cursor_y; }

void terminalio_terminal_clear_status_bar(terminalio_terminal_obj_t *self) {
    if (self->status_bar != nullptr) fill_with_spaces(self, self->status_bar, true);
}
