// Fixed-cell fonts held in one bitmap: glyph k is the k-th cell from the left, the printable ASCII range
// first and then the characters `unicode_characters` lists, in that order.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/Bitmap.h"

typedef struct fontio_builtinfont_t {
    hv_obj_base_t base;
    displayio_bitmap_t *bitmap;  // read-only, one bit per pixel, all glyphs side by side
    uint8_t width;               // the glyph cell
    uint8_t height;
    const uint8_t *unicode_characters;  // UTF-8, the glyphs after the ASCII range in bitmap order
    uint16_t unicode_characters_len;    // bytes
} fontio_builtinfont_t;

// No glyph: the character is not drawn.
inline constexpr uint16_t FONTIO_NO_GLYPH = 0xFFFF;

// The cell of `codepoint` in the bitmap, or FONTIO_NO_GLYPH.
uint16_t fontio_builtinfont_get_glyph_index(const fontio_builtinfont_t *self, hv_uint_t codepoint);

hv_obj_t common_hal_fontio_builtinfont_get_bitmap(const fontio_builtinfont_t *self);
// (width, height) of the cell.
hv_obj_t common_hal_fontio_builtinfont_get_bounding_box(const fontio_builtinfont_t *self);
// A fontio.Glyph, or None when the font has no such character.
hv_obj_t common_hal_fontio_builtinfont_get_glyph(const fontio_builtinfont_t *self, hv_uint_t codepoint);

// The 6 x 12 console font: the 95 printable ASCII characters and nothing else.
extern fontio_builtinfont_t fontio_console_font;
