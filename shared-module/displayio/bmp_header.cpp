// The BMP reader (see bmp_header.h).
#include "shared-module/displayio/bmp_header.h"

#include <string.h>

namespace {

constexpr uint32_t FILE_HEADER_BYTES = 14;
constexpr uint32_t FIRST_READ_BYTES = 26;  // the file header and the part of the image header all sizes share
constexpr uint32_t CORE_HEADER_SIZE = 12;
constexpr uint32_t LARGEST_HEADER_SIZE = 124;
constexpr uint32_t BITFIELDS_OFFSET = 54;  // red, green and blue masks, inside or right after the header
constexpr uint32_t COMPRESSION_NONE = 0;
constexpr uint32_t COMPRESSION_BITFIELDS = 3;

uint32_t le32(const uint8_t *b) { return b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24; }
uint16_t le16(const uint8_t *b) { return (uint16_t)(b[0] | b[1] << 8); }

// Reads exactly `n` bytes at `offset`: io when the file failed, invalid_file when it is shorter.
bmp_error read_part(bmp_read_t read, void *ctx, uint64_t offset, uint8_t *buf, uint32_t n) {
    int32_t got = read(ctx, offset, buf, n);
    if (got < 0) {
        return bmp_error::io;
    }
    return (uint32_t)got == n ? bmp_error::none : bmp_error::invalid_file;
}

// Pixel reads divide by and shift with the bit count and read at most 4 bytes: only the depths BMP defines
// are drawn.
bool depth_supported(uint32_t bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

bmp_error bmp_header_parse(bmp_read_t read, void *ctx, bmp_header_t *out) {
    // Room for the largest header; fields beyond what a smaller header holds read as 0.
    uint8_t h[FILE_HEADER_BYTES + LARGEST_HEADER_SIZE] = {};
    memset(out, 0, sizeof *out);
    bmp_error err = read_part(read, ctx, 0, h, FIRST_READ_BYTES);
    if (err != bmp_error::none) {
        return err;
    }
    if (h[0] != 'B' || h[1] != 'M') {
        return bmp_error::invalid_file;
    }
    uint32_t header_size = le32(h + 14);
    out->header_size = header_size;
    bmp_image_t *image = &out->image;
    uint32_t compression = COMPRESSION_NONE;
    uint32_t bits;
    uint32_t declared_colors = 0;
    if (header_size == CORE_HEADER_SIZE) {
        // The old core header has 16-bit width and height, then planes and the bit count, and no compression;
        // its colour table entries are 3 bytes.
        image->width = le16(h + 18);
        image->height = le16(h + 20);
        bits = le16(h + 24);
        out->color_entry_size = 3;
    } else if (header_size == 40 || header_size == 108 || header_size == LARGEST_HEADER_SIZE) {
        err = read_part(read, ctx, FIRST_READ_BYTES, h + FIRST_READ_BYTES, header_size - CORE_HEADER_SIZE);
        if (err != bmp_error::none) {
            return err;
        }
        // Width and height are kept as 16 bits.
        image->width = (uint16_t)le32(h + 18);
        image->height = (uint16_t)le32(h + 22);
        bits = le16(h + 28);
        compression = le32(h + 30);
        declared_colors = le32(h + 46);
        out->color_entry_size = 4;
    } else {
        return bmp_error::header_size;
    }
    if (compression != COMPRESSION_NONE && compression != COMPRESSION_BITFIELDS) {
        return bmp_error::compressed;
    }
    if (!depth_supported(bits)) {
        return bmp_error::invalid_file;
    }
    image->bitfield_compressed = compression == COMPRESSION_BITFIELDS;
    image->bits_per_pixel = (uint8_t)bits;
    image->data_offset = le32(h + 10);
    out->color_table_offset = FILE_HEADER_BYTES + header_size;

    if (bits == 16) {
        if (image->bitfield_compressed) {
            // A 40-byte header keeps its masks in the 12 bytes after it.
            if (header_size == 40) {
                err = read_part(read, ctx, BITFIELDS_OFFSET, h + BITFIELDS_OFFSET, 12);
                if (err != bmp_error::none) {
                    return err;
                }
            }
            image->r_bitmask = le32(h + BITFIELDS_OFFSET);
            image->g_bitmask = le32(h + BITFIELDS_OFFSET + 4);
            image->b_bitmask = le32(h + BITFIELDS_OFFSET + 8);
        } else {
            // Without bit fields the mask fields of a larger header are not in force: pixels are 5-5-5.
            image->r_bitmask = 0x7C00;
            image->g_bitmask = 0x03E0;
            image->b_bitmask = 0x001F;
        }
    } else if (bits <= 8) {
        uint32_t colors = 1u << bits;
        if (declared_colors != 0) {
            // An indexed image cannot use more colours than its values address.
            if (declared_colors > colors) {
                return bmp_error::invalid_file;
            }
            colors = declared_colors;
        }
        out->color_count = colors;
    }
    if (bits <= 8) {
        image->stride = (bits * image->width + 31) / 32 * 4;
    } else {
        image->stride = ((uint32_t)image->width * (bits / 8) + 3) / 4 * 4;
    }
    return bmp_error::none;
}

bmp_error bmp_header_read_colors(bmp_read_t read, void *ctx, const bmp_header_t *header, uint32_t *colors) {
    uint32_t count = header->color_count;
    if (count == 1) {
        colors[0] = 0x000000;
        return bmp_error::none;
    }
    uint32_t entry = header->color_entry_size;
    uint8_t *raw = (uint8_t *)colors;
    int32_t got = read(ctx, header->color_table_offset, raw, count * entry);
    if (got < 0) {
        return bmp_error::io;
    }
    if ((uint32_t)got != count * entry) {
        return bmp_error::color_table_short;
    }
    // Entries are blue, green, red (and an unused byte). Widened from the last one down, so that 3-byte entries
    // are read before the wider ones below them overwrite their bytes.
    for (uint32_t i = count; i-- > 0;) {
        const uint8_t *e = raw + i * entry;
        colors[i] = (uint32_t)e[2] << 16 | (uint32_t)e[1] << 8 | e[0];
    }
    return bmp_error::none;
}

uint32_t bmp_read_pixel(bmp_read_t read, void *ctx, const bmp_image_t *image, int32_t x, int32_t y) {
    if (x < 0 || x >= image->width || y < 0 || y >= image->height) {
        return 0;
    }
    uint32_t bits = image->bits_per_pixel;
    // 64 bits: a far pixel array of a large image lies beyond 4 GiB, where no file reaches.
    uint64_t position = image->data_offset + (uint64_t)image->stride * (uint32_t)(image->height - 1 - y);
    if (bits < 8) {
        uint32_t per_byte = 8 / bits;
        position += (uint32_t)x / per_byte;
        uint8_t byte;
        if (read(ctx, position, &byte, 1) != 1) {
            return 0;
        }
        uint32_t shift = 8 - bits * ((uint32_t)x % per_byte + 1);
        return (byte >> shift) & ((1u << bits) - 1);
    }
    uint32_t bytes = bits / 8;
    position += (uint64_t)(uint32_t)x * bytes;
    uint8_t raw[4] = {};
    if (read(ctx, position, raw, bytes) != (int32_t)bytes) {
        return 0;
    }
    uint32_t p = le32(raw);
    if (bits == 16) {
        uint32_t red, green;
        if (image->g_bitmask == 0x07E0) {
            red = (p >> 11) & (image->r_bitmask >> 11);
            green = (p >> 5) & 0x3F;
        } else {
            red = (p >> 10) & (image->r_bitmask >> 10);
            green = (p >> 4) & (image->g_bitmask >> 4);
        }
        uint32_t blue = p & image->b_bitmask;
        return (red & 0xFF) << 19 | (green & 0xFF) << 10 | (blue & 0xFF) << 3;
    }
    if (bits == 32 && image->bitfield_compressed) {
        return p & 0xFFFFFF;
    }
    return p;
}
