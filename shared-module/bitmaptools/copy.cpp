// Copies into bitmaps: rectangles from another bitmap, rotated and scaled copies, values from buffers and
// raw pixel rows from streams.
#include <math.h>
#include <string.h>

#include "py/misc.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-module/bitmaptools/__init__.h"

namespace {

// f as an integer within lo .. hi; NaN gives lo.
int32_t clamp_to_int(hv_float_t f, int32_t lo, int32_t hi) {
    if (!(f >= (hv_float_t)lo)) {
        return lo;
    }
    if (!(f <= (hv_float_t)hi)) {
        return hi;
    }
    // The two tests above come before the cast because converting a float that does not fit the
    // integer type is undefined. The cast drops the fraction, so callers round with floorf or
    // ceilf first.
    return (int32_t)f;
}

}  // namespace

// Goes through memcpy because p may sit at an odd address, where a direct 16- or 32-bit load is
// not allowed. A size other than 1 or 2 reads four bytes.
uint32_t bitmaptools_element(const uint8_t *p, size_t size) {
    switch (size) {
        case 1:
            return *p;
        case 2: {
            uint16_t v;
            memcpy(&v, p, 2);
            return v;
        }
        default: {
            uint32_t v;
            memcpy(&v, p, 4);
            return v;
        }
    }
}

void common_hal_bitmaptools_blit(displayio_bitmap_t *dest, displayio_bitmap_t *source, int16_t x, int16_t y,
    const displayio_area_t *source_rect, bitmaptools_skip_t skip_source, bitmaptools_skip_t skip_dest) {
    int w = source_rect->x2 - source_rect->x1;
    int h = source_rect->y2 - source_rect->y1;
    bitmaptools_mark_dirty(dest, x, y, (int64_t)x + w, (int64_t)y + h);
    // Copying away from the direction of the shift keeps an overlapping copy within one bitmap correct.
    bool right_to_left = source_rect->x1 < x;
    // For example, rows 0 to 3 copied to y = 2 in the same bitmap go in the order 3, 2, 1, 0, so
    // source row 2 is read before row 0 is written over it.
    bool bottom_to_top = source_rect->y1 < y;
    for (int j = 0; j < h; j++) {
        int row = bottom_to_top ? h - 1 - j : j;
        int dy = y + row;
        // Only the far edges need a test, as x and y are not negative. This continues instead of
        // ending the loop because a bottom-to-top copy meets the rows outside first.
        if (dy >= dest->height) {
            continue;
        }
        for (int i = 0; i < w; i++) {
            int col = right_to_left ? w - 1 - i : i;
            int dx = x + col;
            if (dx >= dest->width) {
                continue;
            }
            uint32_t v = common_hal_displayio_bitmap_get_pixel(
                source, (int16_t)(source_rect->x1 + col), (int16_t)(source_rect->y1 + row));
            // The destination is judged by the value it holds before this write; each target pixel
            // is visited once.
            if (skip_source.matches(v)
                || skip_dest.matches(common_hal_displayio_bitmap_get_pixel(dest, (int16_t)dx, (int16_t)dy))) {
                continue;
            }
            displayio_bitmap_write_pixel(dest, (int16_t)dx, (int16_t)dy, v);
        }
    }
}

// Works backwards: each destination pixel in the box is mapped to a source position by the inverse
// turn and scale, so an enlarged copy has no holes. The nearest source pixel is taken, without
// smoothing.
void common_hal_bitmaptools_rotozoom(displayio_bitmap_t *dest, int32_t ox, int32_t oy,
    const displayio_area_t *dest_clip, displayio_bitmap_t *source, int32_t px, int32_t py,
    const displayio_area_t *source_clip, hv_float_t angle, hv_float_t scale, bitmaptools_skip_t skip) {
    hv_float_t sin_a = sinf(angle);
    hv_float_t cos_a = cosf(angle);
    // Where the source's corners land: (px, py) at (ox, oy), turned by the angle and scaled.
    hv_float_t min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
    const int64_t corners[4][2] = {{0, 0}, {source->width, 0}, {0, source->height}, {source->width, source->height}};
    // With a quarter turn (sine 1, cosine 0), scale 2, (px, py) = (0, 0) and (ox, oy) = (10, 10),
    // a 4 by 2 source has corners at x 6 to 10 and y 10 to 18. The source clip is not used here
    // but tested per pixel below.
    for (const auto &c : corners) {
        hv_float_t dx = (hv_float_t)(c[0] - px);
        hv_float_t dy = (hv_float_t)(c[1] - py);
        hv_float_t X = (hv_float_t)ox + scale * (cos_a * dx - sin_a * dy);
        hv_float_t Y = (hv_float_t)oy + scale * (sin_a * dx + cos_a * dy);
        min_x = X < min_x ? X : min_x;
        max_x = X > max_x ? X : max_x;
        min_y = Y < min_y ? Y : min_y;
        max_y = Y > max_y ? Y : max_y;
    }
    // The pixels whose top-left corner lies in the corners' bounding box (one more on the far sides, where
    // a pixel may start just inside), within the clip.
    int32_t x1 = clamp_to_int(floorf(min_x), dest_clip->x1, dest_clip->x2);
    int32_t x2 = clamp_to_int(ceilf(max_x) + 1, dest_clip->x1, dest_clip->x2);
    int32_t y1 = clamp_to_int(floorf(min_y), dest_clip->y1, dest_clip->y2);
    int32_t y2 = clamp_to_int(ceilf(max_y) + 1, dest_clip->y1, dest_clip->y2);
    // Also ends the call when every corner is NaN: the limits then keep their starting infinities,
    // which clamp to opposite ends of the clip.
    if (x1 >= x2 || y1 >= y2) {
        return;
    }
    bitmaptools_mark_dirty(dest, x1, y1, x2, y2);
    // The source step for one destination column, (du_col, -dv_col). At angle 0 and scale 2 it is
    // (0.5, 0), so each source pixel fills two columns.
    hv_float_t du_col = cos_a / scale;
    hv_float_t dv_col = sin_a / scale;
    hv_float_t u_min = (hv_float_t)source_clip->x1, u_max = (hv_float_t)source_clip->x2;
    hv_float_t v_min = (hv_float_t)source_clip->y1, v_max = (hv_float_t)source_clip->y2;
    for (int32_t y = y1; y < y2; y++) {
        hv_float_t rx = (hv_float_t)((int64_t)x1 - ox);
        hv_float_t ry = (hv_float_t)((int64_t)y - oy);
        // Computed afresh for each row, so rounding errors from the repeated additions below build
        // up over one row only.
        hv_float_t u = rx * du_col + ry * dv_col + (hv_float_t)px;
        hv_float_t v = -rx * dv_col + ry * du_col + (hv_float_t)py;
        for (int32_t x = x1; x < x2; x++) {
            // Must precede the casts: inside the clip u and v are not negative and fit, so
            // truncation gives the pixel containing the point. NaN fails the test.
            if (u >= u_min && u < u_max && v >= v_min && v < v_max) {
                uint32_t value = common_hal_displayio_bitmap_get_pixel(source, (int16_t)u, (int16_t)v);
                if (!skip.matches(value)) {
                    displayio_bitmap_write_pixel(dest, (int16_t)x, (int16_t)y, value);
                }
            }
            u += du_col;
            v -= dv_col;
        }
    }
}

void common_hal_bitmaptools_arrayblit(displayio_bitmap_t *bitmap, const void *data, size_t element_size,
    const displayio_area_t *rect, bitmaptools_skip_t skip) {
    bitmaptools_mark_dirty(bitmap, rect->x1, rect->y1, rect->x2, rect->y2);
    uint32_t mask = bitmaptools_value_mask(bitmap);
    const uint8_t *p = (const uint8_t *)data;
    for (int16_t y = rect->y1; y < rect->y2; y++) {
        for (int16_t x = rect->x1; x < rect->x2; x++) {
            // The skip value is compared after masking: 0x01FF going into an 8-bit bitmap becomes
            // 0xFF and matches a skip value of 0xFF.
            uint32_t v = bitmaptools_element(p, element_size) & mask;
            p += element_size;
            if (!skip.matches(v)) {
                displayio_bitmap_write_pixel(bitmap, x, y, v);
            }
        }
    }
}

void common_hal_bitmaptools_readinto(displayio_bitmap_t *bitmap, hv_obj_t file, int bits_per_pixel, int element_size,
    bool reverse_pixels_in_element, bool swap_bytes_in_element, bool reverse_rows) {
    // Marked before reading, since an error raised midway leaves the earlier rows already stored.
    bitmaptools_mark_dirty(bitmap, 0, 0, bitmap->width, bitmap->height);
    uint32_t row_bits = (uint32_t)bits_per_pixel * bitmap->width;
    uint32_t element_bits = 8u * (uint32_t)element_size;
    // Rows are padded to whole elements: 10 pixels of 4 bits are 40 bits, which take two 4-byte
    // elements, 8 bytes.
    size_t row_bytes = (row_bits + element_bits - 1) / element_bits * (size_t)element_size;
    uint8_t *row = m_new(uint8_t, row_bytes);
    uint32_t mask = bitmaptools_value_mask(bitmap);
    for (int i = 0; i < bitmap->height; i++) {
        // When reversed, the first row of the stream lands at the bottom.
        int y = reverse_rows ? bitmap->height - 1 - i : i;
        int err = 0;
        size_t got = hv_stream_read_exactly(file, row, row_bytes, &err);
        if (err != 0) {
            hv_raise_OSError(err);
        }
        if (got < row_bytes) {
            hv_raise_type(&hv_type_EOFError);
        }
        // Reverses each element in place before any pixel is unpacked, so the decoding below sees
        // the new byte order.
        if (swap_bytes_in_element && element_size > 1) {
            for (size_t e = 0; e < row_bytes; e += (size_t)element_size) {
                for (int a = 0, b = element_size - 1; a < b; a++, b--) {
                    uint8_t t = row[e + a];
                    row[e + a] = row[e + b];
                    row[e + b] = t;
                }
            }
        }
        for (int x = 0; x < bitmap->width; x++) {
            uint32_t v;
            switch (bits_per_pixel) {
                case 1:
                case 2:
                case 4: {
                    int per_byte = 8 / bits_per_pixel;
                    int k = x % per_byte;
                    // Unreversed, the first pixel is in the lowest bits of its byte. With 2 bits
                    // per pixel, x = 5 is in byte 1 with k = 1: shift 2, or 4 when reversed.
                    int shift = reverse_pixels_in_element ? 8 - bits_per_pixel * (k + 1) : bits_per_pixel * k;
                    v = (uint32_t)(row[x / per_byte] >> shift) & ((1u << bits_per_pixel) - 1);
                    break;
                }
                case 8:
                    v = row[x];
                    break;
                case 16:
                    v = (uint32_t)row[2 * x] | (uint32_t)row[2 * x + 1] << 8;
                    break;
                case 24:
                    // Here the first byte becomes the highest, unlike the 16- and 32-bit cases,
                    // where it is the lowest.
                    v = (uint32_t)row[3 * x] << 16 | (uint32_t)row[3 * x + 1] << 8 | row[3 * x + 2];
                    break;
                default:
                    v = (uint32_t)row[4 * x] | (uint32_t)row[4 * x + 1] << 8 | (uint32_t)row[4 * x + 2] << 16
                        | (uint32_t)row[4 * x + 3] << 24;
                    break;
            }
            // Bits beyond the bitmap's depth are dropped.
            displayio_bitmap_write_pixel(bitmap, (int16_t)x, (int16_t)y, v & mask);
        }
    }
    m_free(row);
}
