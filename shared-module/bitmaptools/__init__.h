// bitmaptools: drawing into and copying between displayio bitmaps in native code.
//
// The functions take arguments that the Python wrapper has checked already: bitmaps that are not
// deinitialised, values that fit the target, rectangles inside their bitmaps where the wrapper asks for it.
// Pixels go through the unchecked store of the bitmap, which ignores points outside and raises
// RuntimeError "Read-only" on a read-only bitmap; each operation marks what it may have changed as dirty.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/colorspace.h"

// A pixel value that an operation leaves alone, when `active`.
struct bitmaptools_skip_t {
    bool active;
    uint32_t value;
    bool matches(uint32_t v) const { return active && v == value; }
};

enum class bitmaptools_blendmode_t : uint8_t { Normal = 0, Screen = 1 };
enum class bitmaptools_dither_algorithm_t : uint8_t { Atkinson = 0, FloydStenberg = 1 };

// The default replaced value of a flood fill: the value found at the start point.
inline constexpr uint32_t BITMAPTOOLS_REPLACE_FOUND = 2147483647;

// All the bits a value of the bitmap holds (`bitmask` keeps only 16).
inline uint32_t bitmaptools_value_mask(const displayio_bitmap_t *b) {
    return b->bits_per_value == 32 ? 0xFFFFFFFFu : (1u << b->bits_per_value) - 1;
}
// Adds the rectangle (x1, y1) inclusive to (x2, y2) exclusive, clamped to the bitmap, to its dirty area.
void bitmaptools_mark_dirty(displayio_bitmap_t *b, int64_t x1, int64_t y1, int64_t x2, int64_t y2);
// An element of 1, 2 or 4 bytes in native (little-endian) order, unsigned, at any alignment.
uint32_t bitmaptools_element(const uint8_t *p, size_t size);
// The unchecked store for any coordinate: points outside the bitmap are ignored.
void bitmaptools_put(displayio_bitmap_t *b, int64_t x, int64_t y, uint32_t value);

// Drawing (draw.cpp).
void common_hal_bitmaptools_fill_region(
    displayio_bitmap_t *dest, hv_int_t x1, hv_int_t y1, hv_int_t x2, hv_int_t y2, uint32_t value);
void common_hal_bitmaptools_draw_line(
    displayio_bitmap_t *dest, hv_int_t x0, hv_int_t y0, hv_int_t x1, hv_int_t y1, uint32_t value);
// `xs` and `ys` hold `n_points` signed elements of `point_size` bytes each (1, 2 or 4).
void common_hal_bitmaptools_draw_polygon(displayio_bitmap_t *dest, const void *xs, const void *ys, size_t point_size,
    size_t n_points, uint32_t value, bool close);
void common_hal_bitmaptools_draw_circle(
    displayio_bitmap_t *dest, hv_int_t x, hv_int_t y, hv_int_t radius, uint32_t value);
// (x, y) inside the bitmap. Runs the background tasks after every filled pixel and returns early, without
// marking anything dirty, once an interrupt is pending.
void common_hal_bitmaptools_boundary_fill(
    displayio_bitmap_t *dest, int16_t x, int16_t y, uint32_t fill_value, uint32_t replaced_value);
void common_hal_bitmaptools_replace_color(displayio_bitmap_t *bitmap, uint32_t old_color, uint32_t new_color);

// Copies (copy.cpp).
// `source_rect` lies inside the source; (x, y) inside the destination or on its far edges.
void common_hal_bitmaptools_blit(displayio_bitmap_t *dest, displayio_bitmap_t *source, int16_t x, int16_t y,
    const displayio_area_t *source_rect, bitmaptools_skip_t skip_source, bitmaptools_skip_t skip_dest);
// The clips are ordered and inside their bitmaps.
void common_hal_bitmaptools_rotozoom(displayio_bitmap_t *dest, int32_t ox, int32_t oy,
    const displayio_area_t *dest_clip, displayio_bitmap_t *source, int32_t px, int32_t py,
    const displayio_area_t *source_clip, hv_float_t angle, hv_float_t scale, bitmaptools_skip_t skip);
// `data` holds at least the rectangle's number of elements of `element_size` bytes (1, 2 or 4).
void common_hal_bitmaptools_arrayblit(displayio_bitmap_t *bitmap, const void *data, size_t element_size,
    const displayio_area_t *rect, bitmaptools_skip_t skip);
// `file` offers the stream read function; bits_per_pixel and element_size are valid together. A stream
// error raises OSError with its number, a short read EOFError.
void common_hal_bitmaptools_readinto(displayio_bitmap_t *bitmap, hv_obj_t file, int bits_per_pixel, int element_size,
    bool reverse_pixels_in_element, bool swap_bytes_in_element, bool reverse_rows);

// Blending and dithering (blend.cpp). The bitmaps match in size, and their depths suit the colour space.
void common_hal_bitmaptools_alphablend(displayio_bitmap_t *dest, displayio_bitmap_t *source1,
    displayio_bitmap_t *source2, displayio_colorspace_t colorspace, hv_float_t factor1, hv_float_t factor2,
    bitmaptools_blendmode_t blendmode, bitmaptools_skip_t skip1, bitmaptools_skip_t skip2, displayio_bitmap_t *mask);
// The destination has 1 or 16 bits per value (0 black, else 1 or 0xFFFF white).
void common_hal_bitmaptools_dither(displayio_bitmap_t *dest, displayio_bitmap_t *source,
    displayio_colorspace_t colorspace, bitmaptools_dither_algorithm_t algorithm);
