// On-disk fonts: glyphs of a font file in the LVGL font converter's binary format, read from the drive on
// first use and kept in a cache bitmap of fixed slots, one slot per half-width cell.
//
// A slot holds one codepoint (0xFFFFFFFF: never used) and the number of cells showing it. A wide glyph takes
// two adjacent slots holding the same codepoint. A slot is reused only when nothing references it; its
// codepoint stays until then, so a released glyph is found again without reading the file.
//
// Two kinds of font: Python-created ones (use_gc_allocator) live on the collected heap and raise on
// failure; the supervisor's console font lives on the port heap, outlives the programs, and fails silently
// (deinitialised).
#pragma once

#include <stdint.h>

#include "lib/fatfs/ff.h"
#include "py/obj.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/lvfontio/font_file.h"

typedef struct lvfontio_ondiskfont_t {
    hv_obj_base_t base;
    displayio_bitmap_t *bitmap;  // the glyph cache: max_glyphs * half_width_px wide, font_size high
    hv_obj_t file_path;          // the path given (Python fonts), None for the console font
    uint32_t *codepoints;        // per slot; 0xFFFFFFFF = never used
    uint16_t *reference_counts;  // per slot
    uint16_t max_glyphs;         // number of slots
    bool use_gc_allocator;
    uint8_t half_width_px;  // width of one slot: the font's default advance width
    FIL file;
    bool file_is_open;  // false: deinitialised
    // What the table scan found: header, cmap_ranges, cmap_range_count, loca_table_offset, glyf_table_offset and
    // max_cid, in that order.
    lvfontio_layout_t layout;
    // The volume object `file` reads through (Python fonts; None for the console font, whose drive is static):
    // the file refers into it, so it is kept while the font lives.
    hv_obj_t volume;
} lvfontio_ondiskfont_t;

// The slot answered when a glyph is not in the font or cannot be cached.
constexpr uint16_t LVFONTIO_NO_GLYPH = 0xFFFF;

// Opens `path` (absolute, on a FAT volume of the file system; the console font: on the board's drive) and
// reads its tables; `self` is allocated by the caller (for the console font: outside the collected heap).
// At most `max_glyphs` slots (at least 1) are made, fewer when the font needs fewer. Python fonts raise
// ValueError "File not found" or "Invalid %q" (file), or MemoryError; the console font answers with
// file_is_open false instead.
void common_hal_lvfontio_ondiskfont_construct(
    lvfontio_ondiskfont_t *self, const char *path, uint16_t max_glyphs, bool use_gc_allocator);
// Frees the cache and the tables and closes the file; again is harmless.
void common_hal_lvfontio_ondiskfont_deinit(lvfontio_ondiskfont_t *self);
bool common_hal_lvfontio_ondiskfont_deinited(lvfontio_ondiskfont_t *self);
hv_obj_t common_hal_lvfontio_ondiskfont_get_bitmap(lvfontio_ondiskfont_t *self);
// The cell size: default advance width and font size.
void common_hal_lvfontio_ondiskfont_get_dimensions(lvfontio_ondiskfont_t *self, uint16_t *width, uint16_t *height);
// The slot showing `codepoint`, loading it when it is not cached, with one more reference (on both slots of
// a wide glyph, which sets *is_full_width); LVFONTIO_NO_GLYPH when the font has no such glyph, the file
// cannot be read or no slot is free. Never raises.
uint16_t common_hal_lvfontio_ondiskfont_cache_glyph(
    lvfontio_ondiskfont_t *self, uint32_t codepoint, bool *is_full_width);
// One reference fewer on `slot`; slots out of range and unreferenced slots are ignored.
void common_hal_lvfontio_ondiskfont_release_glyph(lvfontio_ondiskfont_t *self, uint32_t slot);
