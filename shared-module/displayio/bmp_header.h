// Windows BMP files: the file and image headers, the colour table and single pixel values. The reader works
// through a read function instead of the file system, so that damaged files held in memory can check it; it
// allocates nothing and raises nothing.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Reads up to `n` bytes at `offset` of the file into `buf`: the count read (fewer at the end of the file) or
// -1 when the file failed.
typedef int32_t (*bmp_read_t)(void *ctx, uint64_t offset, void *buf, uint32_t n);

// What a pixel read needs of an image. Rows are stored bottom-up from `data_offset`, each `stride` bytes;
// below 8 bits per pixel the leftmost pixel of a byte is in its most significant bits.
typedef struct bmp_image_t {
    uint16_t width;
    uint16_t height;
    uint32_t data_offset;  // file offset of the pixel array
    uint32_t stride;       // bytes per stored row, a multiple of 4
    uint32_t r_bitmask;    // channel masks of 16-bit pixels
    uint32_t g_bitmask;
    uint32_t b_bitmask;
    bool bitfield_compressed;
    uint8_t bits_per_pixel;  // 1, 2, 4, 8, 16, 24 or 32
} bmp_image_t;

typedef struct bmp_header_t {
    bmp_image_t image;
    uint32_t header_size;         // 12 (the old core header), 40, 108 or 124; set also when refused
    uint32_t color_count;         // colour table entries of an image of 8 bits per pixel or fewer, else 0
    uint32_t color_table_offset;  // file offset of the colour table
    uint8_t color_entry_size;     // bytes per table entry: 4 (blue, green, red, unused), 3 in core files
} bmp_header_t;

// What reading a file found: the file is taken, or the kind of error it raises.
enum class bmp_error : uint8_t {
    none,
    io,                 // the file failed: OSError EIO
    invalid_file,       // not a BMP file, or one cut short or of a form no pixel read can serve
    header_size,        // a header size other than 12, 40, 108 or 124
    compressed,         // a compression other than none or bit fields
    color_table_short,  // the colour table is cut short
};

// The most colour table entries a file can have: one for each value of 8 bits.
constexpr uint32_t BMP_MAX_COLORS = 256;

bmp_error bmp_header_parse(bmp_read_t read, void *ctx, bmp_header_t *out);

// Reads the colour table into `colors` (room for `color_count` entries) as 0xRRGGBB values. A table of one
// colour is not read: its entry is black.
bmp_error bmp_header_read_colors(bmp_read_t read, void *ctx, const bmp_header_t *header, uint32_t *colors);

// The value of pixel (x, y): a colour table index for 8 bits per pixel or fewer, else 0xRRGGBB (32-bit files
// without bit fields keep their top byte). 0 outside the image and when the file cannot be read. Each call
// reads 1 to 4 bytes, all inside the row the pixel is in.
uint32_t bmp_read_pixel(bmp_read_t read, void *ctx, const bmp_image_t *image, int32_t x, int32_t y);
