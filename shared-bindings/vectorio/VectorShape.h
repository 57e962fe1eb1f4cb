// The members every vectorio shape shares, reached through the type's draw protocol record, and the
// construction of a shape's vector shape.
#pragma once

#include "py/obj.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "shared-module/displayio/draw_protocol.h"
#include "shared-module/vectorio/VectorShape.h"

// The native shape of `type` in `obj` (itself, or the native part of a Python subclass instance); null when
// `obj` has none.
hv_obj_t vectorio_native_shape(hv_obj_t obj, const hv_obj_type_t *type);
// The same, raising TypeError when there is none.
void *vectorio_checked_shape(hv_obj_t obj, const hv_obj_type_t *type);

// The checked construction arguments of a shape's layer.
hv_obj_t vectorio_checked_pixel_shader(hv_obj_t shader);
int16_t vectorio_checked_coordinate(hv_int_t value, qstr name);

// Makes the vector shape of `shape` and returns it (for the shape's `draw_protocol_instance`).
hv_obj_t vectorio_vector_shape_make_new(
    vectorio_ishape_t ishape, vectorio_event_t *on_dirty, hv_obj_t pixel_shader, hv_int_t x, hv_int_t y);

hv_obj_t vectorio_vector_shape_get_draw_protocol_self(hv_obj_t shape);
// The protocol slot of the three shape types.
extern const displayio_draw_protocol_t vectorio_vector_shape_draw_protocol;

// Entries every shape's locals table starts with.
#define VECTORIO_VECTOR_SHAPE_LOCALS \
    {HV_ROM_QSTR(HV_QSTR_x), HV_ROM_PTR(&vectorio_vector_shape_x_obj)}, \
        {HV_ROM_QSTR(HV_QSTR_y), HV_ROM_PTR(&vectorio_vector_shape_y_obj)}, \
        {HV_ROM_QSTR(HV_QSTR_location), HV_ROM_PTR(&vectorio_vector_shape_location_obj)}, \
        {HV_ROM_QSTR(HV_QSTR_hidden), HV_ROM_PTR(&vectorio_vector_shape_hidden_obj)}, \
        {HV_ROM_QSTR(HV_QSTR_pixel_shader), HV_ROM_PTR(&vectorio_vector_shape_pixel_shader_obj)}, \
        {HV_ROM_QSTR(HV_QSTR_color_index), HV_ROM_PTR(&vectorio_vector_shape_color_index_obj)}, { \
        HV_ROM_QSTR(HV_QSTR_contains), HV_ROM_PTR(&vectorio_vector_shape_contains_obj) \
    }

extern const hv_obj_property_t vectorio_vector_shape_x_obj;
extern const hv_obj_property_t vectorio_vector_shape_y_obj;
extern const hv_obj_property_t vectorio_vector_shape_location_obj;
extern const hv_obj_property_t vectorio_vector_shape_hidden_obj;
extern const hv_obj_property_t vectorio_vector_shape_pixel_shader_obj;
extern const hv_obj_property_t vectorio_vector_shape_color_index_obj;
extern const hv_obj_fun_builtin_fixed_t vectorio_vector_shape_contains_obj;

extern const hv_obj_type_t vectorio_circle_type;
extern const hv_obj_type_t vectorio_rectangle_type;
extern const hv_obj_type_t vectorio_polygon_type;
