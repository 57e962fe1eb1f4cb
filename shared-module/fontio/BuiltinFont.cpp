// Glyph look-up in a fixed-cell font.
#include "shared-module/fontio/BuiltinFont.h"

#include "py/objtuple.h"
#include "py/unicode.h"
#include "shared-bindings/fontio/Glyph.h"

namespace {
// Turns a character into the number of its cell in the font's bitmap, and that number into a glyph
// record for text drawing. ASCII is computed directly, other characters are searched for in the
// font's UTF-8 list, and the glyph getter builds its record from the index found.
constexpr hv_uint_t first_ascii = 32;
constexpr hv_uint_t last_ascii = 126;
constexpr uint16_t ascii_glyphs = last_ascii - first_ascii + 1;

}  // namespace

uint16_t fontio_builtinfont_get_glyph_index(const fontio_builtinfont_t *self, hv_uint_t codepoint) {
    if (codepoint >= first_ascii && codepoint <= last_ascii) return (uint16_t)(codepoint - first_ascii);
    // The list is the font's own valid UTF-8: one glyph per sequence.
    const uint8_t *text = self->unicode_characters;
    uint16_t position = 0;
    // Continuation bytes are skipped so that `position` counts characters, not bytes. With a list
    // of "éß", ß starts at byte 2 but has position 1, giving cell 95 + 1 = 96.
    for (size_t i = 0; i < self->unicode_characters_len; i++) {
        if (utf8_is_continuation(text[i])) continue;
        if (utf8_get_char(text + i) == codepoint) return (uint16_t)(ascii_glyphs + position);
        position++;
    }
    return FONTIO_NO_GLYPH;
}

hv_obj_t common_hal_fontio_builtinfont_get_bitmap(const fontio_builtinfont_t *self) {
    return HV_OBJ_FROM_PTR(self->bitmap);
}

hv_obj_t common_hal_fontio_builtinfont_get_bounding_box(const fontio_builtinfont_t *self) {
    hv_obj_t items[2] = {HV_OBJ_NEW_SMALL_INT(self->width), HV_OBJ_NEW_SMALL_INT(self->height)};
    return hv_obj_new_tuple(2, items);
}

hv_obj_t common_hal_fontio_builtinfont_get_glyph(const fontio_builtinfont_t *self, hv_uint_t codepoint) {
    uint16_t index = fontio_builtinfont_get_glyph_index(self, codepoint);
    // The sentinel must be caught here, or 0xFFFF would go out as a cell number.
    if (index == FONTIO_NO_GLYPH) return hv_const_none;
    // A fixed cell: drawn at the pen position, advancing by its width.
    hv_obj_t fields[FONTIO_GLYPH_FIELDS] = {HV_OBJ_FROM_PTR(self->bitmap), HV_OBJ_NEW_SMALL_INT(index),
        HV_OBJ_NEW_SMALL_INT(self->width), HV_OBJ_NEW_SMALL_INT(self->height), HV_OBJ_NEW_SMALL_INT(0),
        HV_OBJ_NEW_SMALL_INT(0), HV_OBJ_NEW_SMALL_INT(self->width), HV_OBJ_NEW_SMALL_INT(0)};
    return fontio_glyph_new(fields);
}
