// Bitmaps: two-dimensional arrays of small unsigned values packed into 32-bit words, with the dirty
// rectangle that tells a display refresh what changed.
//
// Row y starts at word y * stride. Below 8 bits per value a row is read as bytes in memory order and the
// first pixel of a byte sits in its most significant bits; 8, 16 and 32 bits are native bytes, uint16 and
// uint32 elements. Unused bits at a row's end are padding.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/area.h"

typedef struct displayio_bitmap_t {
    hv_obj_base_t base;
    uint16_t width;
    uint16_t height;
    uint32_t *data;   // null once deinitialised
    uint16_t stride;  // words per row: (width * bits_per_value + 31) / 32
    uint8_t bits_per_value;
    uint8_t x_shift;              // log2(pixels per byte) below 8 bits, else 0
    size_t x_mask;                // (1 << x_shift) - 1
    displayio_area_t dirty_area;  // changed, not yet shown; empty when x1 = x2
    uint16_t bitmask;             // (1 << bits_per_value) - 1 in 16 bits
    bool read_only;               // data in read-only memory: no writes, no dirty areas
    bool data_alloc;              // data allocated here and freed on deinit
} displayio_bitmap_t;

// NotImplementedError "Invalid bits per value" unless 1, 2, 4, 8, 16 or 32.
void common_hal_displayio_bitmap_construct(
    displayio_bitmap_t *self, uint32_t width, uint32_t height, uint32_t bits_per_value);
// With `data` null a zero-filled block is allocated (not scanned by the collector). A new bitmap is wholly dirty.
void common_hal_displayio_bitmap_construct_from_buffer(
    displayio_bitmap_t *self, uint32_t width, uint32_t height, uint32_t bits_per_value, uint32_t *data, bool read_only);
void common_hal_displayio_bitmap_deinit(displayio_bitmap_t *self);
bool common_hal_displayio_bitmap_deinited(displayio_bitmap_t *self);

uint16_t common_hal_displayio_bitmap_get_width(displayio_bitmap_t *self);
uint16_t common_hal_displayio_bitmap_get_height(displayio_bitmap_t *self);
uint32_t common_hal_displayio_bitmap_get_bits_per_value(displayio_bitmap_t *self);

// 0 outside the bitmap.
uint32_t common_hal_displayio_bitmap_get_pixel(displayio_bitmap_t *self, int16_t x, int16_t y);
// The writes below raise RuntimeError "Read-only" on a read-only bitmap.
// Marks (x, y) dirty, then writes.
void common_hal_displayio_bitmap_set_pixel(displayio_bitmap_t *self, int16_t x, int16_t y, uint32_t value);
// Writes without dirty tracking, for helpers that mark a whole area once; ignores points outside.
void displayio_bitmap_write_pixel(displayio_bitmap_t *self, int16_t x, int16_t y, uint32_t value);
// Grows the dirty rectangle by `area`, clipped to the bitmap.
void displayio_bitmap_set_dirty_area(displayio_bitmap_t *self, const displayio_area_t *area);
void common_hal_displayio_bitmap_fill(displayio_bitmap_t *self, uint32_t value);

// The dirty area prepended to `tail` when there is one; `tail` otherwise.
const displayio_area_t *displayio_bitmap_get_refresh_areas(displayio_bitmap_t *self, const displayio_area_t *tail);
void displayio_bitmap_finish_refresh(displayio_bitmap_t *self);

// 0 on success, 1 when refused (write access to a read-only bitmap). The length counts row padding.
hv_int_t common_hal_displayio_bitmap_get_buffer(displayio_bitmap_t *self, hv_buffer_info_t *bufinfo, hv_uint_t flags);
