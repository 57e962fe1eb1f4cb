// Fuzz target: arbitrary bytes as a BMP file through the BMP reader (shared-module/displayio/bmp_header), read
// from an exact-size copy so the sanitizer sees any read past the file. Every input ends in one of the
// reader's answers; a file it takes has a size, depth and colour table that pixel reads can serve, and then
// every pixel is read (a sample of rows and columns for large images, with the edges and the coordinates just
// outside): each read asks for at most 4 bytes, all inside the row of the pixel array it addresses, and
// answers a value of the image's kind. Crashes, hangs and sanitizer reports are findings.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "shared-module/displayio/bmp_header.h"

namespace {
struct memory_file {
    const uint8_t *data;
    size_t size;
    // Set while pixels are read: the byte range of the row the current pixel is in.
    bool checking;
    uint64_t row_start, row_end;
};

int32_t read_at(void *ctx, uint64_t offset, void *buf, uint32_t n) {
    memory_file *f = (memory_file *)ctx;
    if (f->checking && (n == 0 || n > 4 || offset < f->row_start || offset + n > f->row_end)) {
        abort();
    }
    if (offset >= f->size) return 0;
    size_t left = f->size - (size_t)offset;
    size_t got = n < left ? n : left;
    memcpy(buf, f->data + offset, got);
    return (int32_t)got;
}

// The coordinates read along one axis of `size` pixels: every one of a small image; for a large one the first
// and last few and an even spread between. Each list also has the coordinates just outside, -1 and `size`.
size_t coordinates(int32_t size, int32_t *out) {
    size_t n = 0;
    out[n++] = -1;
    if (size <= 64) {
        for (int32_t v = 0; v < size; v++) out[n++] = v;
    } else {
        for (int32_t v = 0; v < 4; v++) out[n++] = v;
        for (int32_t v = size / 16; v < size - 4; v += size / 16) out[n++] = v;
        for (int32_t v = size - 4; v < size; v++) out[n++] = v;
    }
    out[n++] = size;
    return n;
}

void read_pixels(memory_file *f, const bmp_image_t &im) {
    int32_t xs[72], ys[72];
    size_t nx = coordinates(im.width, xs), ny = coordinates(im.height, ys);
    for (size_t j = 0; j < ny; j++) {
        int32_t y = ys[j];
        bool inside_y = y >= 0 && y < im.height;
        if (inside_y) {
            f->row_start = im.data_offset + (uint64_t)im.stride * (uint32_t)(im.height - 1 - y);
            f->row_end = f->row_start + im.stride;
        } else {
            f->row_start = f->row_end = 0;  // no read at all
        }
        for (size_t i = 0; i < nx; i++) {
            int32_t x = xs[i];
            f->checking = true;
            uint32_t v = bmp_read_pixel(read_at, f, &im, x, y);
            f->checking = false;
            bool inside = inside_y && x >= 0 && x < im.width;
            if (!inside && v != 0) abort();
            if (im.bits_per_pixel <= 8 && v >= (1u << im.bits_per_pixel)) abort();
            if (im.bits_per_pixel == 24 && v > 0xFFFFFF) abort();
            // 16-bit channels are each kept as 8 bits: red ends at bit 26.
            if (im.bits_per_pixel == 16 && v >= (1u << 27)) abort();
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    uint8_t *copy = (uint8_t *)malloc(size > 0 ? size : 1);
    memcpy(copy, data, size);
    memory_file f = {copy, size, false, 0, 0};
    bmp_header_t header;
    if (bmp_header_parse(read_at, &f, &header) == bmp_error::none) {
        const bmp_image_t &im = header.image;
        uint32_t bits = im.bits_per_pixel;
        if (bits == 0 || bits > 32 || (bits < 8 && 8 % bits != 0) || (bits >= 8 && bits % 8 != 0)) abort();
        if (im.stride % 4 != 0 || (uint64_t)im.stride * 8 < (uint64_t)im.width * bits) abort();
        if ((bits <= 8) != (header.color_count != 0) || header.color_count > BMP_MAX_COLORS
            || header.color_count > (1u << (bits <= 8 ? bits : 0))) {
            abort();
        }
        if (header.color_count != 0) {
            uint32_t colors[BMP_MAX_COLORS];
            if (bmp_header_read_colors(read_at, &f, &header, colors) == bmp_error::none) {
                for (uint32_t i = 0; i < header.color_count; i++) {
                    if (colors[i] > 0xFFFFFF) abort();
                }
            }
        }
        read_pixels(&f, im);
    }
    free(copy);
    return 0;
}
