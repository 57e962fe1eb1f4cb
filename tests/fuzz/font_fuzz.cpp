// Fuzz target: arbitrary bytes as a font file of the LVGL font converter through the font file reader
// (shared-module/lvfontio/font_file), read from an exact-size copy so the sanitizer sees any read past the
// file. A file the table scan takes has its glyphs looked up (codepoints at the edges of every mapped
// range, and fixed ones) and drawn into two cells of a bitmap of the font's height; every pixel drawn
// must fall inside those cells. Crashes, hangs and sanitizer reports are findings.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "shared-module/lvfontio/font_file.h"

namespace {

struct memory_file {
    const uint8_t *data;
    size_t size;
};

uint32_t read_at(void *context, uint32_t offset, void *buf, uint32_t len) {
    const memory_file *f = (const memory_file *)context;
    if (offset >= f->size) {
        return 0;
    }
    size_t left = f->size - offset;
    size_t got = len < left ? len : left;
    memcpy(buf, f->data + offset, got);
    return (uint32_t)got;
}

void *allocate(size_t bytes) { return calloc(1, bytes); }

// The bitmap the glyphs are drawn into: exactly the clip.
struct canvas {
    lvfontio_clip_t clip;
    std::vector<uint8_t> pixels;
    uint32_t top_value;
};

void put(void *context, int32_t x, int32_t y, uint32_t value) {
    canvas *c = (canvas *)context;
    if (x < c->clip.x0 || x >= c->clip.x1 || y < c->clip.y0 || y >= c->clip.y1 || value > c->top_value) {
        abort();
    }
    c->pixels[(size_t)(y - c->clip.y0) * (size_t)(c->clip.x1 - c->clip.x0) + (size_t)(x - c->clip.x0)] = (uint8_t)value;
}

void draw(const lvfontio_reader_t *reader, const lvfontio_layout_t *layout, uint32_t codepoint, canvas *c) {
    uint32_t glyph_id;
    lvfontio_glyph_t glyph;
    if (!lvfontio_glyph_id(reader, layout, codepoint, &glyph_id)
        || !lvfontio_read_glyph(reader, layout, glyph_id, &glyph)) {
        return;
    }
    if (glyph_id >= layout->max_cid) {
        abort();
    }
    // The second of the cache's two cells, as for a glyph in a slot past the first.
    lvfontio_draw_glyph(reader, &layout->header, &glyph, c->clip.x0, layout->header.ascent, &c->clip, put, c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    uint8_t *copy = (uint8_t *)malloc(size > 0 ? size : 1);
    memcpy(copy, data, size);
    memory_file f = {copy, size};
    lvfontio_reader_t reader = {read_at, &f};
    lvfontio_layout_t layout;
    uint32_t slots_needed = 0;
    lvfontio_scan_result result = lvfontio_scan_tables(&reader, allocate, &layout, &slots_needed);
    if (result == lvfontio_scan_result::ok) {
        const lvfontio_header_t &h = layout.header;
        if (slots_needed == 0 || h.default_advance_width == 0 || h.default_advance_width > 255 || h.font_size == 0
            || h.glyph_header_bytes != (h.glyph_header_bits + 7) / 8) {
            abort();
        }
        canvas c;
        uint32_t cell = h.default_advance_width;
        uint32_t height = h.font_size < 512 ? h.font_size : 512;
        c.clip = {(int32_t)cell, 0, (int32_t)(3 * cell), (int32_t)height};
        c.pixels.assign((size_t)2 * cell * height, 0);
        c.top_value = (1u << h.bits_per_pixel) - 1;
        for (uint16_t i = 0; i < layout.cmap_range_count && i < 64; i++) {
            const lvfontio_cmap_range_t &r = layout.cmap_ranges[i];
            draw(&reader, &layout, r.range_start, &c);
            draw(&reader, &layout, r.range_start + 1, &c);
            draw(&reader, &layout, r.range_end - 1, &c);
        }
        for (uint32_t u : {0x20u, 0x41u, 0x67u, 0x2327u}) {
            draw(&reader, &layout, u, &c);
        }
    }
    free(layout.cmap_ranges);
    free(copy);
    return 0;
}
