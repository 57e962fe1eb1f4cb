// Rectangles and buffer transforms: the geometry shared by layers, groups, displays and their refreshes.
//
// An area is (x1, y1) inclusive to (x2, y2) exclusive in signed 16-bit coordinates; it is empty when
// x1 = x2 or y1 = y2. `next` chains areas into the list of rectangles a refresh redraws, ending at a tail the
// caller gives, so collecting them allocates nothing.
#pragma once

#include <stdint.h>

typedef struct displayio_area_t {
    int16_t x1;
    int16_t y1;
    int16_t x2;
    int16_t y2;
    const struct displayio_area_t *next;
} displayio_area_t;

// Maps a layer's local coordinates to display coordinates: local (lx, ly), exchanged first when
// `transpose_xy` is set, lands at (x + dx * lx, y + dy * ly). The magnitude of dx and dy is the cumulative
// scale of the groups above, their sign the mirroring; 8 bits hold cumulative scales up to 127.
typedef struct displayio_buffer_transform_t {
    uint16_t x;
    uint16_t y;
    int8_t dx;
    int8_t dy;
    uint8_t scale;
    uint16_t width;  // width and height are set for a display's root transform
    uint16_t height;
    bool mirror_x;
    bool mirror_y;
    bool transpose_xy;
} displayio_buffer_transform_t;

// The identity: what a tile grid outside every group is placed with.
extern const displayio_buffer_transform_t displayio_identity_transform;

void displayio_area_copy(const displayio_area_t *src, displayio_area_t *dst);  // corners only, not `next`
void displayio_area_shift(displayio_area_t *area, int16_t dx, int16_t dy);
bool displayio_area_empty(const displayio_area_t *a);
void displayio_area_canon(displayio_area_t *a);
// `u` may be `a` or `b`.
void displayio_area_union(const displayio_area_t *a, const displayio_area_t *b, displayio_area_t *u);
// False when the two do not overlap; then o's y fields may be untouched.
bool displayio_area_compute_overlap(const displayio_area_t *a, const displayio_area_t *b, displayio_area_t *o);
uint16_t displayio_area_width(const displayio_area_t *a);
uint16_t displayio_area_height(const displayio_area_t *a);
uint32_t displayio_area_size(const displayio_area_t *a);
bool displayio_area_equal(const displayio_area_t *a, const displayio_area_t *b);
// Maps `original`, a part of `whole`, into whole's own orientation: mirrored about whole's centre lines, then
// transposed about whole's top-left corner.
void displayio_area_transform_within(bool mirror_x, bool mirror_y, bool transpose_xy, const displayio_area_t *original,
    const displayio_area_t *whole, displayio_area_t *transformed);
