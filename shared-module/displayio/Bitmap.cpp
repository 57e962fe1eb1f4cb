// Bitmap storage: packing of sub-byte values, fills, and the dirty rectangle.
#include "shared-module/displayio/Bitmap.h"

#include "py/misc.h"
#include "py/runtime.h"

namespace {

// Raises instead of returning a status, so a mutating function that calls it first leaves a
// read-only bitmap untouched.
void check_writable(const displayio_bitmap_t *self) {
    if (self->read_only) {
        hv_raise_RuntimeError(HV_ERROR_TEXT("Read-only"));
    }
}

// The stride counts 32-bit words and is added before the cast to bytes: with a stride of 2, row 3
// starts at byte 24.
uint8_t *row_bytes(const displayio_bitmap_t *self, int16_t y) { return (uint8_t *)(self->data + y * self->stride); }

// Shift of pixel x's field within its byte, for values below 8 bits.
uint32_t sub_byte_shift(const displayio_bitmap_t *self, int16_t x) {
    // The leftmost pixel sits in the highest bits. At 2 bits x_mask is 3, so pixel 5 is the second
    // in its byte and gets shift (3 - 1) * 2 = 4.
    return (uint32_t)(self->x_mask - ((size_t)x & self->x_mask)) * self->bits_per_value;
}

}  // namespace

void common_hal_displayio_bitmap_construct(
    displayio_bitmap_t *self, uint32_t width, uint32_t height, uint32_t bits_per_value) {
    common_hal_displayio_bitmap_construct_from_buffer(self, width, height, bits_per_value, nullptr, false);
}

void common_hal_displayio_bitmap_construct_from_buffer(displayio_bitmap_t *self, uint32_t width, uint32_t height,
    uint32_t bits_per_value, uint32_t *data, bool read_only) {
    uint8_t x_shift;
    // x_shift is the base-two logarithm of the pixels per byte: 8 one-bit pixels give 3.
    // Whole-byte depths use 0 and are indexed directly. An unsupported depth raises before any
    // field is written.
    switch (bits_per_value) {
        case 1:
            x_shift = 3;
            break;
        case 2:
            x_shift = 2;
            break;
        case 4:
            x_shift = 1;
            break;
        case 8:
        case 16:
        case 32:
            x_shift = 0;
            break;
        default:
            hv_raise_NotImplementedError(HV_ERROR_TEXT("Invalid bits per value"));
    }
    self->width = (uint16_t)width;
    self->height = (uint16_t)height;
    // Rows are padded to whole words: 10 pixels of 4 bits are 40 bits and take 2 words.
    self->stride = (uint16_t)((width * bits_per_value + 31) / 32);
    self->bits_per_value = (uint8_t)bits_per_value;
    self->x_shift = x_shift;
    self->x_mask = ((size_t)1 << x_shift) - 1;
    // Capped at 16 bits, so 32-bit bitmaps also get 0xFFFF here and must not be masked with it.
    self->bitmask = (uint16_t)((1u << (bits_per_value < 16 ? bits_per_value : 16)) - 1);
    self->read_only = read_only;
    // data_alloc records ownership: storage allocated here is freed by deinit, a caller's buffer
    // is not. That buffer must hold stride * height words and outlive the bitmap's use of it.
    if (data == nullptr) {
        self->data = (uint32_t *)m_malloc_without_collect(m_array_size((size_t)self->stride * height, 4));
        self->data_alloc = true;
    } else {
        self->data = data;
        self->data_alloc = false;
    }
    // The whole bitmap starts dirty, so a writable one is reported in full at its first refresh.
    self->dirty_area = {0, 0, (int16_t)width, (int16_t)height, nullptr};
}

// A null data pointer marks the bitmap as deinitialised, and clearing data_alloc makes a second
// call harmless.
void common_hal_displayio_bitmap_deinit(displayio_bitmap_t *self) {
    if (self->data_alloc) {
        m_free(self->data);
        self->data_alloc = false;
    }
    self->data = nullptr;
}

bool common_hal_displayio_bitmap_deinited(displayio_bitmap_t *self) { return self->data == nullptr; }

uint16_t common_hal_displayio_bitmap_get_width(displayio_bitmap_t *self) { return self->width; }

uint16_t common_hal_displayio_bitmap_get_height(displayio_bitmap_t *self) { return self->height; }

uint32_t common_hal_displayio_bitmap_get_bits_per_value(displayio_bitmap_t *self) { return self->bits_per_value; }

// Reads outside the bitmap give 0, which a caller cannot tell from a stored 0.
uint32_t common_hal_displayio_bitmap_get_pixel(displayio_bitmap_t *self, int16_t x, int16_t y) {
    if (x < 0 || x >= self->width || y < 0 || y >= self->height) {
        return 0;
    }
    const uint8_t *row = row_bytes(self, y);
    switch (self->bits_per_value) {
        case 8:
            return row[x];
        case 16:
            return ((const uint16_t *)row)[x];
        case 32:
            return ((const uint32_t *)row)[x];
        default:
            return (row[x >> self->x_shift] >> sub_byte_shift(self, x)) & self->bitmask;
    }
}

// Does not touch the dirty rectangle; callers mark the area themselves, which lets a drawing
// routine mark once for many pixels. Coordinates outside are dropped silently.
void displayio_bitmap_write_pixel(displayio_bitmap_t *self, int16_t x, int16_t y, uint32_t value) {
    check_writable(self);
    if (x < 0 || x >= self->width || y < 0 || y >= self->height) {
        return;
    }
    uint8_t *row = row_bytes(self, y);
    switch (self->bits_per_value) {
        case 8:
            row[x] = (uint8_t)value;
            break;
        case 16:
            ((uint16_t *)row)[x] = (uint16_t)value;
            break;
        case 32:
            ((uint32_t *)row)[x] = value;
            break;
        // Several pixels share the byte, so only this one's field is replaced and the neighbours
        // are kept. Excess bits are cut off: 5 in a 2-bit bitmap is stored as 1.
        default: {
            uint32_t shift = sub_byte_shift(self, x);
            uint8_t *b = &row[x >> self->x_shift];
            *b = (uint8_t)((*b & ~(self->bitmask << shift)) | ((value & self->bitmask) << shift));
            break;
        }
    }
}

void displayio_bitmap_set_dirty_area(displayio_bitmap_t *self, const displayio_area_t *dirty_area) {
    check_writable(self);
    // Works on a copy, because putting the corners in order changes the area and the argument is
    // const.
    displayio_area_t area = *dirty_area;
    displayio_area_canon(&area);
    displayio_area_t u;
    // One rectangle covers all changes since the last refresh: marking (0,0)-(2,2) and then
    // (10,10)-(12,12) leaves (0,0)-(12,12).
    displayio_area_union(&area, &self->dirty_area, &u);
    displayio_area_t whole = {0, 0, (int16_t)self->width, (int16_t)self->height, nullptr};
    if (!displayio_area_compute_overlap(&whole, &u, &self->dirty_area)) {
        self->dirty_area.x1 = 0;  // nothing left to report
        self->dirty_area.x2 = 0;
    }
}

void common_hal_displayio_bitmap_set_pixel(displayio_bitmap_t *self, int16_t x, int16_t y, uint32_t value) {
    check_writable(self);
    displayio_area_t a = {x, y, (int16_t)(x + 1), (int16_t)(y + 1), nullptr};
    displayio_bitmap_set_dirty_area(self, &a);
    displayio_bitmap_write_pixel(self, x, y, value);
}

void common_hal_displayio_bitmap_fill(displayio_bitmap_t *self, uint32_t value) {
    check_writable(self);
    displayio_area_t whole = {0, 0, (int16_t)self->width, (int16_t)self->height, nullptr};
    displayio_bitmap_set_dirty_area(self, &whole);
    // 32-bit values keep all their bits: `bitmask` holds only 16.
    uint32_t mask = self->bits_per_value == 32 ? 0xFFFFFFFFu : self->bitmask;
    uint32_t bpv = self->bits_per_value;
    uint32_t word = 0;
    // Repeats the value in each field of a word: 0xA at 4 bits gives 0xAAAAAAAA. At 32 bits the
    // loop runs once with a shift of 0.
    for (uint32_t i = 0; i < 32 / bpv; i++) {
        word |= (value & mask) << (32 - bpv - i * bpv);
    }
    // Covers the padding at the row ends too, which allows whole words to be written without
    // regard to the width.
    size_t words = (size_t)self->stride * self->height;
    for (size_t i = 0; i < words; i++) {
        self->data[i] = word;
    }
}

// Puts this bitmap's rectangle in front of the list in `tail`. The result points into the bitmap
// itself, so it changes with the next marking or finish_refresh.
const displayio_area_t *displayio_bitmap_get_refresh_areas(displayio_bitmap_t *self, const displayio_area_t *tail) {
    if (self->dirty_area.x1 == self->dirty_area.x2 || self->read_only) {
        return tail;
    }
    self->dirty_area.next = tail;
    return &self->dirty_area;
}

void displayio_bitmap_finish_refresh(displayio_bitmap_t *self) {
    if (self->read_only) {
        return;
    }
    // Equal x edges are the mark for "nothing dirty", so the y edges can keep their old values.
    self->dirty_area.x1 = 0;
    self->dirty_area.x2 = 0;
}

// Returns 0 on success and 1 when write access to a read-only bitmap is requested.
hv_int_t common_hal_displayio_bitmap_get_buffer(displayio_bitmap_t *self, hv_buffer_info_t *bufinfo, hv_uint_t flags) {
    if ((flags & HV_BUFFER_WRITE) && self->read_only) {
        return 1;
    }
    bufinfo->buf = self->data;
    // The length is in bytes and includes the row padding, so users of the buffer must step by the
    // stride, not by the width.
    bufinfo->len = (size_t)self->stride * self->height * 4;
    bufinfo->typecode = self->bits_per_value == 16 ? 'H' : self->bits_per_value == 32 ? 'I' : 'B';
    return 0;
}
