// The three shape records and their geometry in shape coordinates. Colour indices are stored plus one, so
// that 0 can mean "outside".
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/vectorio/VectorShape.h"

typedef struct vectorio_circle_t {
    hv_obj_base_t base;
    uint16_t radius;
    uint16_t color_index;
    vectorio_event_t on_dirty;
    hv_obj_t draw_protocol_instance;
} vectorio_circle_t;

typedef struct vectorio_rectangle_t {
    hv_obj_base_t base;
    uint16_t width;
    uint16_t height;
    uint16_t color_index;
    vectorio_event_t on_dirty;
    hv_obj_t draw_protocol_instance;
} vectorio_rectangle_t;

typedef struct vectorio_polygon_t {
    hv_obj_base_t base;
    int16_t *points_list;  // x0, y0, x1, y1, ...: a block of its own
    uint16_t len;          // int16 values, twice the points
    uint16_t color_index;
    vectorio_event_t on_dirty;
    hv_obj_t draw_protocol_instance;
} vectorio_polygon_t;

void common_hal_vectorio_circle_construct(vectorio_circle_t *self, uint16_t radius, uint16_t color_index);
void common_hal_vectorio_circle_set_radius(vectorio_circle_t *self, int16_t radius);
void vectorio_circle_get_area(hv_obj_t shape, displayio_area_t *area);
uint32_t vectorio_circle_get_pixel(hv_obj_t shape, int16_t x, int16_t y);

void common_hal_vectorio_rectangle_construct(
    vectorio_rectangle_t *self, uint16_t width, uint16_t height, uint16_t color_index);
void common_hal_vectorio_rectangle_set_width(vectorio_rectangle_t *self, int16_t width);
void common_hal_vectorio_rectangle_set_height(vectorio_rectangle_t *self, int16_t height);
void vectorio_rectangle_get_area(hv_obj_t shape, displayio_area_t *area);
uint32_t vectorio_rectangle_get_pixel(hv_obj_t shape, int16_t x, int16_t y);

// `points` must have been parsed; the polygon takes the block.
void common_hal_vectorio_polygon_construct(
    vectorio_polygon_t *self, int16_t *points, uint16_t len, uint16_t color_index);
void common_hal_vectorio_polygon_set_points(vectorio_polygon_t *self, int16_t *points, uint16_t len);
void vectorio_polygon_get_area(hv_obj_t shape, displayio_area_t *area);
uint32_t vectorio_polygon_get_pixel(hv_obj_t shape, int16_t x, int16_t y);

// Stores (index + 1) in 16 bits, so 65535 draws nothing, and tells the listener.
void vectorio_shape_set_color_index(uint16_t *stored, vectorio_event_t *on_dirty, hv_int_t index);
void vectorio_notify(vectorio_event_t *on_dirty);
