// The geometry of circles, rectangles and polygons: bounding areas and inside tests in shape coordinates.
#include "shared-module/vectorio/shapes.h"

#include <stdlib.h>

#include "py/misc.h"

namespace {

// Holds the sizes, points and colours of three kinds of shape and answers two questions about
// each: which rectangle bounds it and which colour, if any, a point has. Colour indices are stored
// plus one, so that 0 can mean outside. Setters store the new value first and then notify the
// listener, which may ask for the bounds at once. Sizes can exceed the signed 16-bit coordinates,
// so bounds are clamped and products are computed in 64 bits.
int16_t clamp16(int32_t v) { return (int16_t)(v < INT16_MIN ? INT16_MIN : (v > INT16_MAX ? INT16_MAX : v)); }

// Widened before negation: -32768 gives 32768, which fits the unsigned result but not int16_t.
uint16_t magnitude16(int16_t v) { return (uint16_t)(v < 0 ? -(int32_t)v : v); }

}  // namespace

void vectorio_notify(vectorio_event_t *on_dirty) {
    // A shape has no listener until a vector shape registers itself, and changes before that are
    // silent.
    if (on_dirty->obj != HV_OBJ_NULL) {
        on_dirty->event(on_dirty->obj);
    }
}

// Index 0 is stored as 1, and the drawing code takes the one off again.
void vectorio_shape_set_color_index(uint16_t *stored, vectorio_event_t *on_dirty, hv_int_t index) {
    *stored = (uint16_t)(index + 1);
    vectorio_notify(on_dirty);
}

void common_hal_vectorio_circle_construct(vectorio_circle_t *self, uint16_t radius, uint16_t color_index) {
    self->radius = radius;
    self->color_index = (uint16_t)(color_index + 1);
    self->on_dirty = {HV_OBJ_NULL, nullptr};
    self->draw_protocol_instance = HV_OBJ_NULL;
}

void common_hal_vectorio_circle_set_radius(vectorio_circle_t *self, int16_t radius) {
    self->radius = magnitude16(radius);
    vectorio_notify(&self->on_dirty);
}

void vectorio_circle_get_area(hv_obj_t shape, displayio_area_t *area) {
    const vectorio_circle_t *self = (const vectorio_circle_t *)HV_OBJ_TO_PTR(shape);
    // The far ends are exclusive, so the extra one keeps column and row r inside: radius 5 gives
    // -6..6, which covers pixels up to 5. A radius beyond the coordinate range is cut to 32767.
    int16_t r = clamp16((int32_t)self->radius + 1);
    *area = {(int16_t)-r, (int16_t)-r, r, r, nullptr};
}

uint32_t vectorio_circle_get_pixel(hv_obj_t shape, int16_t x, int16_t y) {
    const vectorio_circle_t *self = (const vectorio_circle_t *)HV_OBJ_TO_PTR(shape);
    int32_t r = self->radius;
    int32_t ax = abs((int32_t)x), ay = abs((int32_t)y);
    // The diamond inside the circle answers most points without the squares.
    if (r >= ax + ay) {
        return self->color_index;
    }
    // With radius 5, (3, 4) fails the diamond test but 9 + 16 = 25 is within 25, so it is inside;
    // (4, 4) gives 32 and is outside.
    if (r >= ax && r >= ay && (int64_t)r * r >= (int64_t)ax * ax + (int64_t)ay * ay) {
        return self->color_index;
    }
    return 0;
}

void common_hal_vectorio_rectangle_construct(
    vectorio_rectangle_t *self, uint16_t width, uint16_t height, uint16_t color_index) {
    self->width = width;
    self->height = height;
    self->color_index = (uint16_t)(color_index + 1);
    self->on_dirty = {HV_OBJ_NULL, nullptr};
    self->draw_protocol_instance = HV_OBJ_NULL;
}

void common_hal_vectorio_rectangle_set_width(vectorio_rectangle_t *self, int16_t width) {
    // A negative width counts by its size: -20 is stored as 20.
    self->width = magnitude16(width);
    vectorio_notify(&self->on_dirty);
}

void common_hal_vectorio_rectangle_set_height(vectorio_rectangle_t *self, int16_t height) {
    self->height = magnitude16(height);
    vectorio_notify(&self->on_dirty);
}

void vectorio_rectangle_get_area(hv_obj_t shape, displayio_area_t *area) {
    const vectorio_rectangle_t *self = (const vectorio_rectangle_t *)HV_OBJ_TO_PTR(shape);
    *area = {0, 0, clamp16(self->width), clamp16(self->height), nullptr};
}

uint32_t vectorio_rectangle_get_pixel(hv_obj_t shape, int16_t x, int16_t y) {
    const vectorio_rectangle_t *self = (const vectorio_rectangle_t *)HV_OBJ_TO_PTR(shape);
    // Width and height are exclusive: width 3 covers x = 0 to 2, and a width of 0 covers nothing.
    if (x < 0 || y < 0 || x >= self->width || y >= self->height) {
        return 0;
    }
    return self->color_index;
}

void common_hal_vectorio_polygon_construct(
    vectorio_polygon_t *self, int16_t *points, uint16_t len, uint16_t color_index) {
    // The array is kept by pointer, not copied. `len` counts numbers, not points: a triangle has
    // 6.
    self->points_list = points;
    self->len = len;
    self->color_index = (uint16_t)(color_index + 1);
    self->on_dirty = {HV_OBJ_NULL, nullptr};
    self->draw_protocol_instance = HV_OBJ_NULL;
}

void common_hal_vectorio_polygon_set_points(vectorio_polygon_t *self, int16_t *points, uint16_t len) {
    // Pointer and length must both be replaced before the notification, because the listener reads
    // the points through get_area.
    self->points_list = points;
    self->len = len;
    vectorio_notify(&self->on_dirty);
}

void vectorio_polygon_get_area(hv_obj_t shape, displayio_area_t *area) {
    const vectorio_polygon_t *self = (const vectorio_polygon_t *)HV_OBJ_TO_PTR(shape);
    *area = {0, 0, 0, 0, nullptr};
    // Without one complete point the area stays empty.
    if (self->len < 2) {
        return;
    }
    const int16_t *p = self->points_list;
    *area = {p[0], p[1], p[0], p[1], nullptr};
    // The first point has seeded the bounds, so the scan starts at the second; an odd number at
    // the end is ignored.
    for (uint16_t i = 2; i + 1 < self->len; i += 2) {
        area->x1 = p[i] < area->x1 ? p[i] : area->x1;
        area->x2 = p[i] > area->x2 ? p[i] : area->x2;
        area->y1 = p[i + 1] < area->y1 ? p[i + 1] : area->y1;
        area->y2 = p[i + 1] > area->y2 ? p[i + 1] : area->y2;
    }
}

// Nonzero winding number over the closed outline: an edge crossing the point's row upwards with the point on
// its left counts +1, downwards with the point on its right -1.
uint32_t vectorio_polygon_get_pixel(hv_obj_t shape, int16_t x, int16_t y) {
    const vectorio_polygon_t *self = (const vectorio_polygon_t *)HV_OBJ_TO_PTR(shape);
    if (self->len < 2) {
        return 0;
    }
    const int16_t *p = self->points_list;
    int32_t winding = 0;
    // Rounds down to whole points: 7 numbers are read as 3 points.
    uint16_t n = (uint16_t)(self->len / 2 * 2);
    for (uint16_t i = 0; i < n; i += 2) {
        int32_t x1 = p[i], y1 = p[i + 1];
        // The last point is joined to the first, which closes the outline without repeating a
        // point.
        uint16_t j = (uint16_t)(i + 2 < n ? i + 2 : 0);
        int32_t x2 = p[j], y2 = p[j + 1];
        // Its sign tells on which side of the edge the point lies. Coordinate differences reach
        // 65535, so the products need 64 bits.
        int64_t side = (int64_t)(x2 - x1) * (y - y1) - (int64_t)(y2 - y1) * (x - x1);
        // An edge counts for rows from its smaller y up to but not including its larger one, so a
        // corner shared by two edges is not counted twice and horizontal edges never count. In the
        // square (0,0), (4,0), (4,4), (0,4), point (2, 1) gets +1 from the edge at x = 4, where
        // side is 8, and nothing from the one at x = 0.
        if (y1 <= y) {
            if (y < y2 && side > 0) {
                winding++;
            }
        } else if (y2 <= y && side < 0) {
            winding--;
        }
    }
    // The sign depends on the direction of the outline, so either order of points fills the shape.
    return winding != 0 ? self->color_index : 0;
}
