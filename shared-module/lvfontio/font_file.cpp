// Reading the LVGL font converter's binary format through a reader: every size, count and offset comes from
// a file that may be damaged, so each is checked against what was actually read before it is used, and
// offsets are computed in 64 bits so no sum wraps.
#include "shared-module/lvfontio/font_file.h"

#include <string.h>

namespace {

constexpr uint32_t TABLE_HEADER_BYTES = 8;
constexpr uint32_t HEAD_BYTES = 35;
constexpr uint32_t CMAP_SUBTABLE_BYTES = 16;
// Field widths above these describe no font a cache could hold (a bounding box beyond the 16-bit bitmap).
constexpr uint8_t MAX_FIELD_BITS = 16;

uint16_t le16(const uint8_t *b) { return (uint16_t)(b[0] | b[1] << 8); }
uint32_t le32(const uint8_t *b) { return b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24; }

// Reads exactly `len` bytes at a 64-bit position; false at a short read or past 4 GiB.
bool read_exact(const lvfontio_reader_t *reader, uint64_t offset, void *buf, uint32_t len) {
    if (offset + len > UINT32_MAX) {
        return false;
    }
    return reader->read_at(reader->context, (uint32_t)offset, buf, len) == len;
}

// A window of the file for sequential reads: glyph headers, bit streams and codepoint lists are read a
// window at a time instead of a read per field.
struct window_t {
    const lvfontio_reader_t *reader;
    uint64_t start;  // file position of buf[0]
    uint32_t len;    // bytes held
    uint8_t buf[64];
};

void window_init(window_t *w, const lvfontio_reader_t *reader) {
    w->reader = reader;
    w->start = 0;
    w->len = 0;
}

// Makes bytes [offset, offset + n) available (n <= sizeof buf) and points at them; null when the file ends
// before them or the read fails.
const uint8_t *window_bytes(window_t *w, uint64_t offset, uint32_t n) {
    if (offset >= w->start && offset + n <= w->start + w->len) {
        return w->buf + (offset - w->start);
    }
    if (offset >= UINT32_MAX) {
        return nullptr;
    }
    uint64_t room = (uint64_t)UINT32_MAX - offset;
    uint32_t want = room < sizeof w->buf ? (uint32_t)room : (uint32_t)sizeof w->buf;
    w->start = offset;
    w->len = w->reader->read_at(w->reader->context, (uint32_t)offset, w->buf, want);
    if (w->len > want) {
        w->len = 0;  // a reader that answers more than it was asked for is taken as failed
    }
    return n <= w->len ? w->buf : nullptr;
}

// `bits` (at most 16) bits of the stream starting at byte `base`, from bit position `bit`, most
// significant first.
bool window_bits(window_t *w, uint64_t base, uint64_t bit, uint8_t bits, uint32_t *value) {
    *value = 0;
    if (bits == 0) {
        return true;
    }
    uint64_t first = bit / 8;
    uint32_t span = (uint32_t)((bit % 8 + bits + 7) / 8);
    const uint8_t *b = window_bytes(w, base + first, span);
    if (b == nullptr) {
        return false;
    }
    uint32_t acc = 0;
    for (uint32_t i = 0; i < span; i++) {
        acc = acc << 8 | b[i];
    }
    uint32_t drop = span * 8 - (uint32_t)(bit % 8) - bits;
    *value = (acc >> drop) & ((1u << bits) - 1);
    return true;
}

int32_t sign_extend(uint32_t value, uint8_t bits) {
    if (bits == 0) {
        return 0;
    }
    uint32_t sign = 1u << (bits - 1);
    return (int32_t)(value ^ sign) - (int32_t)sign;
}

// The header fields of the glyph whose bit stream starts at `position`.
bool read_glyph_header(window_t *w, const lvfontio_header_t *h, uint64_t position, lvfontio_glyph_t *g) {
    uint32_t advance, x, y, width, height;
    uint64_t bit = 0;
    const uint8_t widths[5] = {h->glyph_advance_bits, h->glyph_bbox_xy_bits, h->glyph_bbox_xy_bits,
        h->glyph_bbox_wh_bits, h->glyph_bbox_wh_bits};
    uint32_t *fields[5] = {&advance, &x, &y, &width, &height};
    for (int i = 0; i < 5; i++) {
        if (!window_bits(w, position, bit, widths[i], fields[i])) {
            return false;
        }
        bit += widths[i];
    }
    g->position = (uint32_t)position;
    // A file that stores no advances (a monospaced font) gives every glyph the default advance.
    g->advance = h->glyph_advance_bits == 0 ? h->default_advance_width : advance;
    g->bbox_x = sign_extend(x, h->glyph_bbox_xy_bits);
    g->bbox_y = sign_extend(y, h->glyph_bbox_xy_bits);
    g->bbox_width = width;
    g->bbox_height = height;
    return true;
}

// Bytes a glyph's stream takes: header and pixels, rounded up to a whole byte.
uint64_t glyph_bytes(const lvfontio_header_t *h, const lvfontio_glyph_t *g) {
    return (h->glyph_header_bits + (uint64_t)g->bbox_width * g->bbox_height * h->bits_per_pixel + 7) / 8;
}

bool read_head(const lvfontio_reader_t *reader, uint64_t start, lvfontio_header_t *h) {
    uint8_t b[HEAD_BYTES];
    if (!read_exact(reader, start + TABLE_HEADER_BYTES, b, sizeof b)) {
        return false;
    }
    h->font_size = le16(b + 6);
    h->ascent = le16(b + 8);
    h->default_advance_width = le16(b + 22);
    h->index_to_loc_format = b[26];
    h->bits_per_pixel = b[29];
    h->glyph_bbox_xy_bits = b[30];
    h->glyph_bbox_wh_bits = b[31];
    h->glyph_advance_bits = b[32];
    if (h->glyph_bbox_xy_bits > MAX_FIELD_BITS || h->glyph_bbox_wh_bits > MAX_FIELD_BITS
        || h->glyph_advance_bits > MAX_FIELD_BITS) {
        return false;
    }
    // The pixel depths the converter writes; each fits a bitmap value of 1, 2, 4 or 8 bits.
    if (h->bits_per_pixel != 1 && h->bits_per_pixel != 2 && h->bits_per_pixel != 3 && h->bits_per_pixel != 4
        && h->bits_per_pixel != 8) {
        return false;
    }
    if (h->index_to_loc_format > 1) {
        return false;
    }
    h->glyph_header_bits = (uint8_t)(h->glyph_advance_bits + 2 * (h->glyph_bbox_xy_bits + h->glyph_bbox_wh_bits));
    h->glyph_header_bytes = (uint8_t)((h->glyph_header_bits + 7) / 8);
    return true;
}

lvfontio_scan_result read_cmap(const lvfontio_reader_t *reader, void *(*allocate)(size_t), uint64_t start,
    uint32_t size, lvfontio_layout_t *layout) {
    uint8_t b[CMAP_SUBTABLE_BYTES];
    if (!read_exact(reader, start + TABLE_HEADER_BYTES, b, 4)) {
        return lvfontio_scan_result::invalid;
    }
    uint32_t count = le32(b);
    // The subtables must lie within the table.
    if (count > UINT16_MAX || (uint64_t)count * CMAP_SUBTABLE_BYTES + TABLE_HEADER_BYTES + 4 > size) {
        return lvfontio_scan_result::invalid;
    }
    if (count == 0) {
        return lvfontio_scan_result::ok;
    }
    layout->cmap_ranges = (lvfontio_cmap_range_t *)allocate(count * sizeof(lvfontio_cmap_range_t));
    if (layout->cmap_ranges == nullptr) {
        return lvfontio_scan_result::no_memory;
    }
    uint16_t stored = 0;
    for (uint32_t i = 0; i < count; i++) {
        if (!read_exact(reader, start + TABLE_HEADER_BYTES + 4 + (uint64_t)i * CMAP_SUBTABLE_BYTES, b, sizeof b)) {
            break;
        }
        uint8_t format = b[14];
        if (format != 0 && format != 2 && format != 3) {
            continue;
        }
        lvfontio_cmap_range_t *r = &layout->cmap_ranges[stored++];
        r->data_offset = (uint32_t)(start + le32(b));
        r->range_start = le32(b + 4);
        r->range_end = r->range_start + le16(b + 8);
        if (r->range_end < r->range_start || start + le32(b) > UINT32_MAX) {
            stored--;  // a range past the last codepoint, or data past 4 GiB: no character maps through it
            continue;
        }
        r->glyph_offset = le16(b + 10);
        r->entries_count = le16(b + 12);
        r->format_type = format;
    }
    layout->cmap_range_count = stored;
    return lvfontio_scan_result::ok;
}

// Counts the advance widths of glyphs 0 .. max_cid - 2, read one after the other from the table start, and
// derives the slot width and the number of slots. Widths: A (the default width, else the first non-zero
// one) with count a, B (the next distinct one) with count b; a third distinct width ends the count.
void count_advances(const lvfontio_reader_t *reader, uint64_t glyf_start, uint32_t glyf_size, lvfontio_layout_t *layout,
    uint32_t *slots_needed) {
    lvfontio_header_t *h = &layout->header;
    uint32_t width_a = h->default_advance_width, width_b = 0, count_a = 0, count_b = 0;
    window_t w;
    window_init(&w, reader);
    uint64_t position = glyf_start + TABLE_HEADER_BYTES;
    uint64_t end = glyf_start + glyf_size;
    // Each glyph takes at least one byte when its header does, so the count ends within the table.
    for (uint32_t id = 0; h->glyph_header_bytes > 0 && id + 1 < layout->max_cid && position < end; id++) {
        lvfontio_glyph_t g;
        if (!read_glyph_header(&w, h, position, &g)) {
            break;
        }
        position += glyph_bytes(h, &g);
        if (g.advance == 0) {
            continue;
        }
        if (width_a == 0) {
            width_a = g.advance;
        }
        if (g.advance == width_a) {
            count_a++;
        } else if (width_b == 0 || g.advance == width_b) {
            width_b = g.advance;
            count_b++;
        } else {
            break;
        }
    }
    uint32_t needed;
    if (h->default_advance_width != 0) {
        needed = count_a + count_b;
    } else if (width_b == 0) {
        h->default_advance_width = (uint16_t)width_a;
        needed = count_a;
    } else {
        uint32_t larger = width_a > width_b ? width_a : width_b;
        h->default_advance_width = (uint16_t)(larger / 2 > 0 ? larger / 2 : 1);
        needed = width_b < width_a ? count_b + 2 * count_a : count_a + 2 * count_b;
    }
    *slots_needed = needed > 0 ? needed : 1;
}

}  // namespace

lvfontio_scan_result lvfontio_scan_tables(const lvfontio_reader_t *reader, void *(*allocate)(size_t bytes),
    lvfontio_layout_t *layout, uint32_t *slots_needed) {
    memset(layout, 0, sizeof *layout);
    *slots_needed = 1;
    bool have_head = false, have_cmap = false, have_loca = false, have_glyf = false;
    uint64_t start = 0;
    uint8_t b[TABLE_HEADER_BYTES];
    while (read_exact(reader, start, b, sizeof b)) {
        uint32_t size = le32(b);
        if (size == 0) {
            break;
        }
        bool *seen = nullptr;
        if (memcmp(b + 4, "head", 4) == 0) {
            seen = &have_head;
        } else if (memcmp(b + 4, "cmap", 4) == 0) {
            seen = &have_cmap;
        } else if (memcmp(b + 4, "loca", 4) == 0) {
            seen = &have_loca;
        } else if (memcmp(b + 4, "glyf", 4) == 0) {
            seen = &have_glyf;
        }
        if (seen != nullptr) {
            // One table of each kind: a second would contradict the first.
            if (*seen) {
                return lvfontio_scan_result::invalid;
            }
            *seen = true;
        }
        if (seen == &have_head) {
            if (!read_head(reader, start, &layout->header)) {
                return lvfontio_scan_result::invalid;
            }
        } else if (seen == &have_cmap) {
            lvfontio_scan_result r = read_cmap(reader, allocate, start, size, layout);
            if (r != lvfontio_scan_result::ok) {
                return r;
            }
        } else if (seen == &have_loca) {
            uint8_t count[4];
            if (!read_exact(reader, start + TABLE_HEADER_BYTES, count, sizeof count)
                || start + TABLE_HEADER_BYTES + 4 > UINT32_MAX) {
                return lvfontio_scan_result::invalid;
            }
            layout->max_cid = le32(count);
            layout->loca_table_offset = (uint32_t)(start + TABLE_HEADER_BYTES + 4);
        } else if (seen == &have_glyf) {
            // The glyphs are read with the header's field widths and counted up to the "loca" count.
            if (!have_head || !have_loca) {
                return lvfontio_scan_result::invalid;
            }
            layout->glyf_table_offset = (uint32_t)start;
            count_advances(reader, start, size, layout, slots_needed);
        }
        start += size;
    }
    if (!have_head || !have_cmap || !have_loca || !have_glyf) {
        return lvfontio_scan_result::invalid;
    }
    // A cell must have a size, and its width must fit the slot width's 8 bits.
    const lvfontio_header_t *h = &layout->header;
    if (h->font_size == 0 || h->default_advance_width == 0 || h->default_advance_width > UINT8_MAX) {
        return lvfontio_scan_result::invalid;
    }
    return lvfontio_scan_result::ok;
}

bool lvfontio_glyph_id(
    const lvfontio_reader_t *reader, const lvfontio_layout_t *layout, uint32_t codepoint, uint32_t *glyph_id) {
    for (uint16_t i = 0; i < layout->cmap_range_count; i++) {
        const lvfontio_cmap_range_t *r = &layout->cmap_ranges[i];
        if (codepoint < r->range_start || codepoint >= r->range_end) {
            continue;
        }
        // Only the first range covering the codepoint is tried.
        uint32_t delta = codepoint - r->range_start;
        switch (r->format_type) {
            case 2:
                *glyph_id = r->glyph_offset + delta;
                return true;
            case 0: {
                uint8_t byte;
                if (delta >= r->entries_count || !read_exact(reader, (uint64_t)r->data_offset + delta, &byte, 1)) {
                    return false;
                }
                // The converter writes 0 for a codepoint of the range the font lacks; only the range's first
                // codepoint has the offset 0 of its own.
                if (byte == 0 && delta != 0) {
                    return false;
                }
                *glyph_id = r->glyph_offset + (uint32_t)byte;
                return true;
            }
            case 3: {
                window_t w;
                window_init(&w, reader);
                for (uint32_t k = 0; k < r->entries_count; k++) {
                    const uint8_t *e = window_bytes(&w, (uint64_t)r->data_offset + 2u * k, 2);
                    if (e == nullptr) {
                        return false;
                    }
                    if (le16(e) == delta) {
                        *glyph_id = r->glyph_offset + k;
                        return true;
                    }
                }
                return false;
            }
            default:
                return false;
        }
    }
    return false;
}

bool lvfontio_read_glyph(
    const lvfontio_reader_t *reader, const lvfontio_layout_t *layout, uint32_t glyph_id, lvfontio_glyph_t *glyph) {
    if (glyph_id >= layout->max_cid) {
        return false;
    }
    uint8_t b[4] = {};
    uint32_t entry_bytes = layout->header.index_to_loc_format == 1 ? 4 : 2;
    if (!read_exact(reader, layout->loca_table_offset + (uint64_t)glyph_id * entry_bytes, b, entry_bytes)) {
        return false;
    }
    uint32_t offset = entry_bytes == 4 ? le32(b) : le16(b);
    window_t w;
    window_init(&w, reader);
    return read_glyph_header(&w, &layout->header, (uint64_t)layout->glyf_table_offset + offset, glyph);
}

void lvfontio_draw_glyph(const lvfontio_reader_t *reader, const lvfontio_header_t *header,
    const lvfontio_glyph_t *glyph, int32_t origin_x, int32_t origin_y, const lvfontio_clip_t *clip,
    void (*put)(void *context, int32_t x, int32_t y, uint32_t value), void *context) {
    // Destination of pixel (0, 0), in 64 bits: the box comes from the file.
    int64_t left = (int64_t)origin_x + glyph->bbox_x;
    int64_t top = (int64_t)origin_y - (int64_t)glyph->bbox_height - glyph->bbox_y;
    // The rows and columns of the glyph that land inside the clip.
    int64_t col0 = clip->x0 - left > 0 ? clip->x0 - left : 0;
    int64_t col1 = clip->x1 - left < (int64_t)glyph->bbox_width ? clip->x1 - left : (int64_t)glyph->bbox_width;
    int64_t row0 = clip->y0 - top > 0 ? clip->y0 - top : 0;
    int64_t row1 = clip->y1 - top < (int64_t)glyph->bbox_height ? clip->y1 - top : (int64_t)glyph->bbox_height;
    if (col0 >= col1 || row0 >= row1) {
        return;
    }
    window_t w;
    window_init(&w, reader);
    uint8_t bpp = header->bits_per_pixel;
    for (int64_t row = row0; row < row1; row++) {
        for (int64_t col = col0; col < col1; col++) {
            uint64_t bit = header->glyph_header_bits + ((uint64_t)row * glyph->bbox_width + (uint64_t)col) * bpp;
            uint32_t value;
            if (!window_bits(&w, glyph->position, bit, bpp, &value)) {
                return;
            }
            put(context, (int32_t)(left + col), (int32_t)(top + row), value);
        }
    }
}
