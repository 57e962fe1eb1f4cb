// The binary font format of the LVGL font converter (uncompressed): the table scan, the character map,
// the glyph locations and the glyph bit streams. It reads through a small reader, so it can be driven from
// a file on the drive or from bytes in memory; every value it takes from the file is checked before use.
//
// The file is a sequence of tables, each a uint32 size (counting its 8-byte header), a 4-byte tag and its
// content, little-endian. A glyph is a bit stream, most significant bit first: advance width, bounding box
// x and y (two's complement), width and height, then width * height pixels row by row.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The fields of the "head" table that are read.
typedef struct lvfontio_header_t {
    uint16_t font_size;
    uint16_t ascent;
    uint16_t default_advance_width;
    uint8_t index_to_loc_format;  // 0: 16-bit "loca" offsets, 1: 32-bit
    uint8_t bits_per_pixel;
    uint8_t glyph_bbox_xy_bits;
    uint8_t glyph_bbox_wh_bits;
    uint8_t glyph_advance_bits;
    uint8_t glyph_header_bits;   // advance bits + 2 * (x/y bits + w/h bits)
    uint8_t glyph_header_bytes;  // glyph_header_bits rounded up to whole bytes
} lvfontio_header_t;

// One "cmap" subtable of a format that is read (0, 2 or 3).
typedef struct lvfontio_cmap_range_t {
    uint32_t range_start;
    uint32_t range_end;  // exclusive
    uint16_t glyph_offset;
    uint8_t format_type;
    uint16_t entries_count;
    uint32_t data_offset;  // absolute file position of the subtable's data
} lvfontio_cmap_range_t;

// Reads up to `len` bytes at file position `offset` into `buf`: the number read, fewer at the end of the
// file, 0 on failure.
typedef struct lvfontio_reader_t {
    uint32_t (*read_at)(void *context, uint32_t offset, void *buf, uint32_t len);
    void *context;
} lvfontio_reader_t;

// What the table scan finds. The range array comes from the scan's allocator.
typedef struct lvfontio_layout_t {
    lvfontio_header_t header;
    lvfontio_cmap_range_t *cmap_ranges;
    uint16_t cmap_range_count;
    uint32_t loca_table_offset;  // file position of the first "loca" offset
    uint32_t glyf_table_offset;  // file position of the "glyf" table
    uint32_t max_cid;            // number of glyph ids
} lvfontio_layout_t;

enum class lvfontio_scan_result : uint8_t {
    ok,
    invalid,    // a table is missing, cut short or holds values no glyph cache can be made of
    no_memory,  // the allocator answered null
};

// Scans the tables from offset 0. With `ok`, *layout is complete, its default advance width is the slot
// width (derived from the glyphs when the file gives none, at least 1) and *slots_needed (at least 1) is the
// number of slots that hold every glyph counted. `allocate` answers zero-filled memory or null; on any
// answer but `ok`, what it gave (layout->cmap_ranges, or null) is the caller's to free.
lvfontio_scan_result lvfontio_scan_tables(const lvfontio_reader_t *reader, void *(*allocate)(size_t bytes),
    lvfontio_layout_t *layout, uint32_t *slots_needed);

// The glyph id of `codepoint` through the first range that covers it; false when there is none.
bool lvfontio_glyph_id(
    const lvfontio_reader_t *reader, const lvfontio_layout_t *layout, uint32_t codepoint, uint32_t *glyph_id);

// A glyph's header, as read from its bit stream.
typedef struct lvfontio_glyph_t {
    uint32_t position;  // file position of the bit stream
    uint32_t advance;   // pixels; the default advance width when the file stores no advances
    int32_t bbox_x;
    int32_t bbox_y;
    uint32_t bbox_width;
    uint32_t bbox_height;
} lvfontio_glyph_t;

// Reads the header of glyph `glyph_id` (below max_cid) found through "loca"; false when it cannot be read.
bool lvfontio_read_glyph(
    const lvfontio_reader_t *reader, const lvfontio_layout_t *layout, uint32_t glyph_id, lvfontio_glyph_t *glyph);

// The rectangle pixels may be drawn into: x0 <= x < x1, y0 <= y < y1.
typedef struct lvfontio_clip_t {
    int32_t x0, y0, x1, y1;
} lvfontio_clip_t;

// Draws the glyph's pixels with pixel (col, row) at (origin_x + bbox_x + col, origin_y - bbox_height -
// bbox_y + row); `put` is called once for each pixel inside `clip`, and only those pixels are read from the
// file. Stops at the first failed read.
void lvfontio_draw_glyph(const lvfontio_reader_t *reader, const lvfontio_header_t *header,
    const lvfontio_glyph_t *glyph, int32_t origin_x, int32_t origin_y, const lvfontio_clip_t *clip,
    void (*put)(void *context, int32_t x, int32_t y, uint32_t value), void *context);
