// vectorio.Circle: a filled circle around its position.
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/runtime.h"
#include "shared-bindings/vectorio/VectorShape.h"
#include "shared-module/vectorio/shapes.h"

namespace {

// Binds the circle record to Python. The constructor fills the record, then builds a separate
// vector shape holding the position and pixel shader, and keeps it in draw_protocol_instance. The
// shared entries of the locals table work on that vector shape or the record's colour index, while
// radius belongs to the circle record alone. Both radius accessors come through this cast, which
// accepts instances of Python subclasses and raises TypeError for an object with no native circle
// in it.
vectorio_circle_t *circle(hv_obj_t self_in) {
    return (vectorio_circle_t *)vectorio_checked_shape(self_in, &vectorio_circle_type);
}

hv_obj_t circle_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    enum { ARG_radius, ARG_pixel_shader, ARG_x, ARG_y, ARG_color_index };
    // The entries stand in the order of the enum above, because the parsed values are indexed by
    // it. Only radius may be given by position.
    static const hv_arg_t allowed[] = {
        {HV_QSTR_radius, HV_ARG_REQUIRED | HV_ARG_INT, {.u_int = 0}},
        {HV_QSTR_pixel_shader, HV_ARG_OBJ | HV_ARG_KW_ONLY | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_x, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
        {HV_QSTR_y, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
        {HV_QSTR_color_index, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    // Checked before anything is allocated, so a radius of 0 or less raises and leaves no
    // half-built circle.
    hv_int_t radius = hv_arg_validate_int_min(args[ARG_radius].u_int, 1, HV_QSTR_radius);
    vectorio_circle_t *self = hv_obj_malloc(vectorio_circle_t, type);
    common_hal_vectorio_circle_construct(self, (uint16_t)radius, (uint16_t)args[ARG_color_index].u_int);
    // The record must already exist here: ishape carries its address along with the area and pixel
    // functions, and &self->on_dirty points into it.
    vectorio_ishape_t ishape = {HV_OBJ_FROM_PTR(self), vectorio_circle_get_area, vectorio_circle_get_pixel};
    self->draw_protocol_instance = vectorio_vector_shape_make_new(
        ishape, &self->on_dirty, args[ARG_pixel_shader].u_obj, args[ARG_x].u_int, args[ARG_y].u_int);
    return HV_OBJ_FROM_PTR(self);
}

hv_obj_t get_radius(hv_obj_t self_in) { return HV_OBJ_NEW_SMALL_INT(circle(self_in)->radius); }
HV_DEFINE_CONST_FUN_OBJ_1(get_radius_obj, get_radius);
hv_obj_t set_radius(hv_obj_t self_in, hv_obj_t value) {
    common_hal_vectorio_circle_set_radius(circle(self_in), (int16_t)hv_obj_get_int(value));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_radius_obj, set_radius);
const hv_obj_property_t radius_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_radius_obj), HV_ROM_PTR(&set_radius_obj), hv_const_none}};

const hv_rom_map_elem_t circle_locals_table[] = {
    VECTORIO_VECTOR_SHAPE_LOCALS,
    {HV_ROM_QSTR(HV_QSTR_radius), HV_ROM_PTR(&radius_obj)},
};
HV_DEFINE_CONST_DICT(circle_locals_dict, circle_locals_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(vectorio_circle_type, HV_QSTR_Circle, TYPEFLAG_SPECIAL_ACCESSORS, make_new, circle_make_new,
    protocol, &vectorio_vector_shape_draw_protocol, locals_dict, &circle_locals_dict);
