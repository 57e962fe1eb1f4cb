// The draw protocol: how layers other than tile grids and groups (vector shapes) join a scene. Such a type
// points its protocol slot at a displayio_draw_protocol_t named protocol_draw; a group reaches the native
// layer through `draw_get_protocol_self` and drives it with the seven operations of the table.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/colorspace.h"

typedef struct displayio_draw_protocol_impl_t {
    // Draws into `buffer`, skipping and setting `mask` bits as a tile grid does; true when the whole area
    // was covered opaquely.
    bool (*draw_fill_area)(hv_obj_t layer, const _displayio_colorspace_t *colorspace, const displayio_area_t *area,
        uint32_t *mask, uint32_t *buffer);
    // The display rectangle the layer leaves when removed; false when there is none.
    bool (*draw_get_dirty_area)(hv_obj_t layer, displayio_area_t *area);
    void (*draw_update_transform)(hv_obj_t layer, displayio_buffer_transform_t *transform);  // null: detached
    void (*draw_finish_refresh)(hv_obj_t layer);
    const displayio_area_t *(*draw_get_refresh_areas)(hv_obj_t layer, const displayio_area_t *tail);
    void (*draw_set_dirty)(hv_obj_t layer);
    bool (*draw_set_in_group)(hv_obj_t layer, bool in_group);  // answers the previous state
} displayio_draw_protocol_impl_t;

typedef struct displayio_draw_protocol_t {
    uint16_t name;  // HV_QSTR_protocol_draw
    hv_obj_t (*draw_get_protocol_self)(hv_obj_t obj);
    const displayio_draw_protocol_impl_t *draw_protocol_impl;
} displayio_draw_protocol_t;

// The object's draw protocol, or null.
const displayio_draw_protocol_t *displayio_get_draw_protocol(hv_obj_t obj);
