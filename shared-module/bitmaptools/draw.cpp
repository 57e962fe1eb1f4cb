// Filled rectangles, lines, polygons, circle outlines, the flood fill and recolouring.
#include <utility>

#include "py/hal.h"
#include "py/objlist.h"
#include "py/objtuple.h"
#include "shared-module/bitmaptools/__init__.h"
#include "supervisor/background_callback.h"

namespace {

int64_t min64(int64_t a, int64_t b) { return a < b ? a : b; }
int64_t max64(int64_t a, int64_t b) { return a > b ? a : b; }
int64_t abs64(int64_t a) { return a < 0 ? -a : a; }

// A line from (x0, y0) to (x1, y1), both end points included, without dirty marking. Bresenham stepping
// along the major axis; only the steps whose major coordinate lies inside the bitmap are walked, the first
// of them entered with the error and minor coordinate that the skipped steps would have left.
void line(displayio_bitmap_t *b, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t value) {
    if (x0 == x1 || y0 == y1) {
        // A straight run, clipped to the bitmap along its length.
        bool vertical = x0 == x1;
        int64_t first = max64(vertical ? min64(y0, y1) : min64(x0, x1), 0);
        int64_t last = min64(vertical ? b->height - 1 : b->width - 1, vertical ? max64(y0, y1) : max64(x0, x1));
        for (int64_t k = first; k <= last; k++) {
            bitmaptools_put(b, vertical ? x0 : k, vertical ? k : y0, value);
        }
        return;
    }
    bool steep = !(abs64(x1 - x0) > abs64(y1 - y0));
    if (steep) {
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    int64_t major_span = x1 - x0;
    int64_t minor_span = abs64(y1 - y0);
    int64_t step = y0 < y1 ? 1 : -1;
    int64_t err0 = major_span / 2;
    int64_t major_size = steep ? b->height : b->width;
    int64_t k_first = max64(0, -x0);
    int64_t k_last = min64(major_span, major_size - 1 - x0);
    if (k_first > k_last) {
        return;
    }
    // The error stays in 0 .. major_span - 1, so the number of minor steps after k pixels is the smallest
    // that brings err0 - k * minor_span back into that range.
    int64_t owed = k_first * minor_span - err0;
    int64_t minor_steps = owed > 0 ? (owed + major_span - 1) / major_span : 0;
    int64_t err = err0 - k_first * minor_span + minor_steps * major_span;
    int64_t y = y0 + step * minor_steps;
    for (int64_t k = k_first; k <= k_last; k++) {
        int64_t x = x0 + k;
        if (steep) {
            bitmaptools_put(b, y, x, value);
        } else {
            bitmaptools_put(b, x, y, value);
        }
        err -= minor_span;
        if (err < 0) {
            y += step;
            err += major_span;
        }
    }
}

// Coordinate i, a signed element of `size` bytes.
int64_t point(const void *coords, size_t size, size_t i) {
    uint32_t v = bitmaptools_element((const uint8_t *)coords + i * size, size);
    return size == 1 ? (int8_t)v : size == 2 ? (int16_t)v : (int32_t)v;
}

}  // namespace

void bitmaptools_mark_dirty(displayio_bitmap_t *b, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    auto clamp = [](int64_t v, int64_t hi) { return (int16_t)(v < 0 ? 0 : v > hi ? hi : v); };
    displayio_area_t a = {
        clamp(x1, b->width), clamp(y1, b->height), clamp(x2, b->width), clamp(y2, b->height), nullptr};
    displayio_bitmap_set_dirty_area(b, &a);
}

void bitmaptools_put(displayio_bitmap_t *b, int64_t x, int64_t y, uint32_t value) {
    if (x < 0 || y < 0 || x >= b->width || y >= b->height) {
        return;
    }
    displayio_bitmap_write_pixel(b, (int16_t)x, (int16_t)y, value);
}

void common_hal_bitmaptools_fill_region(
    displayio_bitmap_t *dest, hv_int_t x1, hv_int_t y1, hv_int_t x2, hv_int_t y2, uint32_t value) {
    int64_t left = max64(min64(x1, x2), 0), right = min64(max64(x1, x2), dest->width);
    int64_t top = max64(min64(y1, y2), 0), bottom = min64(max64(y1, y2), dest->height);
    bitmaptools_mark_dirty(dest, left, top, right, bottom);
    for (int64_t y = top; y < bottom; y++) {
        for (int64_t x = left; x < right; x++) {
            displayio_bitmap_write_pixel(dest, (int16_t)x, (int16_t)y, value);
        }
    }
}

void common_hal_bitmaptools_draw_line(
    displayio_bitmap_t *dest, hv_int_t x0, hv_int_t y0, hv_int_t x1, hv_int_t y1, uint32_t value) {
    bitmaptools_mark_dirty(dest, min64(x0, x1), min64(y0, y1), max64(x0, x1) + 1, max64(y0, y1) + 1);
    line(dest, x0, y0, x1, y1, value);
}

void common_hal_bitmaptools_draw_polygon(displayio_bitmap_t *dest, const void *xs, const void *ys, size_t point_size,
    size_t n_points, uint32_t value, bool close) {
    if (n_points == 0) {
        return;
    }
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (size_t i = 0; i < n_points; i++) {
        int64_t x = point(xs, point_size, i), y = point(ys, point_size, i);
        left = min64(left, x);
        right = max64(right, x);
        top = min64(top, y);
        bottom = max64(bottom, y);
    }
    bitmaptools_mark_dirty(dest, left, top, right + 1, bottom + 1);
    for (size_t i = 0; i + 1 < n_points; i++) {
        line(dest, point(xs, point_size, i), point(ys, point_size, i), point(xs, point_size, i + 1),
            point(ys, point_size, i + 1), value);
    }
    if (close) {
        size_t last = n_points - 1;
        line(dest, point(xs, point_size, last), point(ys, point_size, last), point(xs, point_size, 0),
            point(ys, point_size, 0), value);
    }
}

void common_hal_bitmaptools_draw_circle(
    displayio_bitmap_t *dest, hv_int_t x, hv_int_t y, hv_int_t radius, uint32_t value) {
    int64_t r = radius;
    bitmaptools_mark_dirty(dest, (int64_t)x - r, (int64_t)y - r, (int64_t)x + r + 1, (int64_t)y + r + 1);
    int64_t cx = x < 0 ? 0 : x > dest->width ? dest->width : x;
    int64_t cy = y < 0 ? 0 : y > dest->height ? dest->height : y;
    // Every point lies at least r / sqrt(2) - 1 from the centre along one axis: beyond twice the larger side
    // plus one, none can land on the bitmap.
    if (r > 2 * ((int64_t)(dest->width > dest->height ? dest->width : dest->height) + 1)) {
        return;
    }
    int64_t d = 3 - 2 * r;
    for (int64_t i = 0; i <= r; i++) {
        bitmaptools_put(dest, cx + i, cy + r, value);
        bitmaptools_put(dest, cx - i, cy + r, value);
        bitmaptools_put(dest, cx + i, cy - r, value);
        bitmaptools_put(dest, cx - i, cy - r, value);
        bitmaptools_put(dest, cx + r, cy + i, value);
        bitmaptools_put(dest, cx - r, cy + i, value);
        bitmaptools_put(dest, cx + r, cy - i, value);
        bitmaptools_put(dest, cx - r, cy - i, value);
        if (d > 0) {
            d += 4 * (i - r) + 10;
            r--;
        } else {
            d += 4 * i + 6;
        }
    }
}

void common_hal_bitmaptools_boundary_fill(
    displayio_bitmap_t *dest, int16_t x, int16_t y, uint32_t fill_value, uint32_t replaced_value) {
    if (fill_value == replaced_value) {
        return;
    }
    if (replaced_value == BITMAPTOOLS_REPLACE_FOUND) {
        replaced_value = common_hal_displayio_bitmap_get_pixel(dest, x, y);
        // Filling a region with the value it holds already would never end.
        if (replaced_value == fill_value) {
            return;
        }
    }
    int16_t left = x, right = x, top = y, bottom = y;
    // The pending points, first in first out. A neighbour enters only while it holds the replaced value:
    // one that does not would be taken out again unfilled.
    hv_obj_t queue = hv_obj_new_list(0, nullptr);
    auto push = [&](int16_t px, int16_t py) {
        if (common_hal_displayio_bitmap_get_pixel(dest, px, py) == replaced_value) {
            hv_obj_t xy[2] = {HV_OBJ_NEW_SMALL_INT(px), HV_OBJ_NEW_SMALL_INT(py)};
            hv_obj_list_append(queue, hv_obj_new_tuple(2, xy));
        }
    };
    hv_obj_t start[2] = {HV_OBJ_NEW_SMALL_INT(x), HV_OBJ_NEW_SMALL_INT(y)};
    hv_obj_list_append(queue, hv_obj_new_tuple(2, start));
    size_t len;
    hv_obj_t *items;
    for (hv_obj_list_get(queue, &len, &items); len > 0; hv_obj_list_get(queue, &len, &items)) {
        hv_obj_t *xy;
        hv_obj_get_array_fixed_n(hv_obj_list_pop(queue, 0), 2, &xy);
        int16_t px = (int16_t)hv_obj_small_int_value(xy[0]);
        int16_t py = (int16_t)hv_obj_small_int_value(xy[1]);
        if (common_hal_displayio_bitmap_get_pixel(dest, px, py) != replaced_value) {
            continue;  // filled since it was queued
        }
        displayio_bitmap_write_pixel(dest, px, py, fill_value);
        left = px < left ? px : left;
        right = px > right ? px : right;
        top = py < top ? py : top;
        bottom = py > bottom ? py : bottom;
        if (py > 0) {
            push(px, (int16_t)(py - 1));
        }
        if (px > 0) {
            push((int16_t)(px - 1), py);
        }
        if (px + 1 < dest->width) {
            push((int16_t)(px + 1), py);
        }
        if (py + 1 < dest->height) {
            push(px, (int16_t)(py + 1));
        }
        background_callback_run_all();
        if (hv_hal_is_interrupted()) {
            return;
        }
    }
    bitmaptools_mark_dirty(dest, left, top, right + 1, bottom + 1);
}

void common_hal_bitmaptools_replace_color(displayio_bitmap_t *bitmap, uint32_t old_color, uint32_t new_color) {
    if (old_color == new_color) {
        return;
    }
    int left = bitmap->width, right = -1, top = bitmap->height, bottom = -1;
    for (int x = 0; x < bitmap->width; x++) {
        for (int y = 0; y < bitmap->height; y++) {
            if (common_hal_displayio_bitmap_get_pixel(bitmap, (int16_t)x, (int16_t)y) == old_color) {
                displayio_bitmap_write_pixel(bitmap, (int16_t)x, (int16_t)y, new_color);
                left = x < left ? x : left;
                right = x > right ? x : right;
                top = y < top ? y : top;
                bottom = y > bottom ? y : bottom;
            }
        }
    }
    if (right >= 0) {
        bitmaptools_mark_dirty(bitmap, left, top, right + 1, bottom + 1);
    }
}
