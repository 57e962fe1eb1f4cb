// Groups: ordered lists of layers (bottom first) with an offset and an integer scale, the inner nodes of a
// scene. A group hands its absolute transform down to its members, collects their refresh rectangles and
// composites them top-down into a display buffer with a coverage mask.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/colorspace.h"

typedef struct displayio_group_t {
    hv_obj_base_t base;
    hv_obj_list_t *members;  // layers, bottom first
    displayio_buffer_transform_t absolute_transform;
    displayio_area_t dirty_area;  // display area uncovered by removed layers, while item_removed is set
    int16_t x;
    int16_t y;
    uint16_t scale;
    bool item_removed : 1;
    bool in_group : 1;
    bool hidden : 1;
    bool hidden_by_parent : 1;
    bool readonly : 1;  // refuses changes of members, hidden, scale, x and y
} displayio_group_t;

void common_hal_displayio_group_construct(displayio_group_t *self, uint32_t scale, hv_int_t x, hv_int_t y);
// The member operations raise RuntimeError "Read-only" on a read-only group; adding raises ValueError
// "Layer already in a group" or "Layer must be a Group or TileGrid subclass" and then changes nothing.
void common_hal_displayio_group_insert(displayio_group_t *self, size_t index, hv_obj_t layer);
hv_obj_t common_hal_displayio_group_pop(displayio_group_t *self, size_t index);
void common_hal_displayio_group_set(displayio_group_t *self, size_t index, hv_obj_t layer);
hv_obj_t common_hal_displayio_group_get(displayio_group_t *self, size_t index);
// The position of `layer`, or -1.
hv_int_t common_hal_displayio_group_index(displayio_group_t *self, hv_obj_t layer);
size_t common_hal_displayio_group_get_len(displayio_group_t *self);
bool common_hal_displayio_group_get_hidden(displayio_group_t *self);
void common_hal_displayio_group_set_hidden(displayio_group_t *self, bool hidden);
uint32_t common_hal_displayio_group_get_scale(displayio_group_t *self);
void common_hal_displayio_group_set_scale(displayio_group_t *self, uint32_t scale);
hv_int_t common_hal_displayio_group_get_x(displayio_group_t *self);
void common_hal_displayio_group_set_x(displayio_group_t *self, hv_int_t x);
hv_int_t common_hal_displayio_group_get_y(displayio_group_t *self);
void common_hal_displayio_group_set_y(displayio_group_t *self, hv_int_t y);

// The layer operations of a scene.
bool displayio_group_fill_area(displayio_group_t *self, const _displayio_colorspace_t *colorspace,
    const displayio_area_t *area, uint32_t *mask, uint32_t *buffer);
const displayio_area_t *displayio_group_get_refresh_areas(displayio_group_t *self, const displayio_area_t *tail);
void displayio_group_finish_refresh(displayio_group_t *self);
// Attaches to `parent_transform`, or detaches with null.
void displayio_group_update_transform(displayio_group_t *self, const displayio_buffer_transform_t *parent_transform);
void displayio_group_set_hidden_by_parent(displayio_group_t *self, bool hidden);
// The display rectangle the group's content last covered; false when there is none.
bool displayio_group_get_previous_area(displayio_group_t *self, displayio_area_t *area);
