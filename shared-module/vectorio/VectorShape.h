// The layer that draws a vector shape: position, pixel shader, visibility and the dirty rectangles a refresh
// redraws. Pixels are decided one at a time by asking the shape whether a point lies inside it.
//
// `current_area` is where the shape is now and `ephemeral_dirty_area` what it has left since the last
// refresh, both in display coordinates. The group's transform is held by value: the group hands it down again
// whenever it changes, so nothing points into the group's record.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/colorspace.h"
#include "shared-module/displayio/draw_protocol.h"

// A shape's one listener: `event(obj)` is called whenever the shape's geometry or colour changes.
typedef struct vectorio_event_t {
    hv_obj_t obj;  // the vector shape, or null when none
    void (*event)(hv_obj_t obj);
} vectorio_event_t;

// A shape seen by its vector shape. `get_pixel` answers 0 outside, else the colour index + 1.
typedef struct vectorio_ishape_t {
    hv_obj_t shape;
    void (*get_area)(hv_obj_t shape, displayio_area_t *area);
    uint32_t (*get_pixel)(hv_obj_t shape, int16_t x, int16_t y);
} vectorio_ishape_t;

typedef struct vectorio_vector_shape_t {
    hv_obj_base_t base;
    vectorio_ishape_t ishape;
    hv_obj_t pixel_shader;  // Palette or ColorConverter
    int16_t x;
    int16_t y;
    displayio_buffer_transform_t absolute_transform;
    displayio_area_t ephemeral_dirty_area;
    displayio_area_t current_area;
    bool current_area_dirty;
    bool hidden;
    bool in_group;
} vectorio_vector_shape_t;

extern const hv_obj_type_t vectorio_vector_shape_type;
extern const displayio_draw_protocol_impl_t vectorio_vector_shape_draw_protocol_impl;

// Registers the new vector shape as the listener in `on_dirty`; TypeError "can only have one parent" when the
// shape has one already. `pixel_shader` must have been checked.
void common_hal_vectorio_vector_shape_construct(vectorio_vector_shape_t *self, vectorio_ishape_t ishape,
    vectorio_event_t *on_dirty, hv_obj_t pixel_shader, int16_t x, int16_t y);
void common_hal_vectorio_vector_shape_set_dirty(hv_obj_t self_in);
bool common_hal_vectorio_vector_shape_contains(vectorio_vector_shape_t *self, int16_t x, int16_t y);
void common_hal_vectorio_vector_shape_set_x(vectorio_vector_shape_t *self, int16_t x);
void common_hal_vectorio_vector_shape_set_y(vectorio_vector_shape_t *self, int16_t y);
void common_hal_vectorio_vector_shape_set_hidden(vectorio_vector_shape_t *self, bool hidden);
void common_hal_vectorio_vector_shape_set_pixel_shader(vectorio_vector_shape_t *self, hv_obj_t pixel_shader);

bool vectorio_vector_shape_fill_area(hv_obj_t self_in, const _displayio_colorspace_t *colorspace,
    const displayio_area_t *area, uint32_t *mask, uint32_t *buffer);
bool vectorio_vector_shape_get_dirty_area(hv_obj_t self_in, displayio_area_t *area);
void vectorio_vector_shape_update_transform(hv_obj_t self_in, displayio_buffer_transform_t *transform);
void vectorio_vector_shape_finish_refresh(hv_obj_t self_in);
const displayio_area_t *vectorio_vector_shape_get_refresh_areas(hv_obj_t self_in, const displayio_area_t *tail);
bool vectorio_vector_shape_set_in_group(hv_obj_t self_in, bool in_group);
