// Rectangle operations in 16-bit signed coordinates.
#include "shared-module/displayio/area.h"

// Does the arithmetic on half-open rectangles: copying, shifting, ordering, combining, measuring
// and mirroring them. Results are narrowed back to 16 bits without clamping, so callers must keep
// coordinates in range. The functions write only corners and leave an area's list link alone.
const displayio_buffer_transform_t displayio_identity_transform = {
    .x = 0,
    .y = 0,
    .dx = 1,
    .dy = 1,
    .scale = 1,
    .width = 0,
    .height = 0,
    .mirror_x = false,
    .mirror_y = false,
    .transpose_xy = false,
};

void displayio_area_copy(const displayio_area_t *src, displayio_area_t *dst) {
    dst->x1 = src->x1;
    dst->y1 = src->y1;
    dst->x2 = src->x2;
    dst->y2 = src->y2;
}

void displayio_area_shift(displayio_area_t *area, int16_t dx, int16_t dy) {
    area->x1 = (int16_t)(area->x1 + dx);
    area->x2 = (int16_t)(area->x2 + dx);
    area->y1 = (int16_t)(area->y1 + dy);
    area->y2 = (int16_t)(area->y2 + dy);
}

// Only equal edges count as empty: x1 = 5, x2 = 3 does not, so unordered corners need
// displayio_area_canon first.
bool displayio_area_empty(const displayio_area_t *a) { return a->x1 == a->x2 || a->y1 == a->y2; }

void displayio_area_canon(displayio_area_t *a) {
    if (a->x2 < a->x1) {
        int16_t t = a->x1;
        a->x1 = a->x2;
        a->x2 = t;
    }
    if (a->y2 < a->y1) {
        int16_t t = a->y1;
        a->y1 = a->y2;
        a->y2 = t;
    }
}

namespace {

int16_t min16(int16_t a, int16_t b) { return a < b ? a : b; }
int16_t max16(int16_t a, int16_t b) { return a > b ? a : b; }

}  // namespace

// Gives the bounding box, which may cover pixels in neither input. Empty inputs are skipped
// because their corners would stretch it: (0,0,0,0) with (10,10,20,20) gives the latter, not
// (0,0,20,20).
void displayio_area_union(const displayio_area_t *a, const displayio_area_t *b, displayio_area_t *u) {
    if (displayio_area_empty(a)) {
        displayio_area_copy(b, u);
        return;
    }
    if (displayio_area_empty(b)) {
        displayio_area_copy(a, u);
        return;
    }
    displayio_area_t r = {min16(a->x1, b->x1), min16(a->y1, b->y1), max16(a->x2, b->x2), max16(a->y2, b->y2), nullptr};
    displayio_area_copy(&r, u);
}

bool displayio_area_compute_overlap(const displayio_area_t *a, const displayio_area_t *b, displayio_area_t *o) {
    o->x1 = max16(a->x1, b->x1);
    o->x2 = min16(a->x2, b->x2);
    // Touching edges do not overlap: 0..10 and 10..20 give 10..10 and return false. By then o's x
    // fields are already overwritten.
    if (o->x1 >= o->x2) {
        return false;
    }
    o->y1 = max16(a->y1, b->y1);
    o->y2 = min16(a->y2, b->y2);
    return o->y1 < o->y2;
}

// The unsigned result holds spans beyond the signed range: -20000 to 20000 gives 40000.
uint16_t displayio_area_width(const displayio_area_t *a) { return (uint16_t)(a->x2 - a->x1); }

uint16_t displayio_area_height(const displayio_area_t *a) { return (uint16_t)(a->y2 - a->y1); }

uint32_t displayio_area_size(const displayio_area_t *a) {
    // Widening one factor first keeps the product in 32 unsigned bits, enough even for 65535 by
    // 65535.
    return (uint32_t)displayio_area_width(a) * displayio_area_height(a);
}

bool displayio_area_equal(const displayio_area_t *a, const displayio_area_t *b) {
    return a->x1 == b->x1 && a->y1 == b->y1 && a->x2 == b->x2 && a->y2 == b->y2;
}

void displayio_area_transform_within(bool mirror_x, bool mirror_y, bool transpose_xy, const displayio_area_t *original,
    const displayio_area_t *whole, displayio_area_t *transformed) {
    displayio_area_t t;
    if (mirror_x) {
        // The edges swap roles so that x1 stays the smaller: within 0..100, 10..30 becomes 70..90.
        t.x1 = (int16_t)(whole->x1 + whole->x2 - original->x2);
        t.x2 = (int16_t)(whole->x1 + whole->x2 - original->x1);
    } else {
        t.x1 = original->x1;
        t.x2 = original->x2;
    }
    if (mirror_y) {
        t.y1 = (int16_t)(whole->y1 + whole->y2 - original->y2);
        t.y2 = (int16_t)(whole->y1 + whole->y2 - original->y1);
    } else {
        t.y1 = original->y1;
        t.y2 = original->y2;
    }
    if (transpose_xy) {
        // The copy is needed because t's y fields are overwritten before they are used for x. With
        // whole's corner at (10,20), an x span of 15..18 becomes a y span of 25..28.
        displayio_area_t m = t;
        t.y1 = (int16_t)(m.x1 - whole->x1 + whole->y1);
        t.y2 = (int16_t)(m.x2 - whole->x1 + whole->y1);
        t.x1 = (int16_t)(m.y1 - whole->y1 + whole->x1);
        t.x2 = (int16_t)(m.y2 - whole->y1 + whole->x1);
    }
    // Writing only at the end lets `transformed` be the same area as `original` or `whole`.
    displayio_area_copy(&t, transformed);
}
