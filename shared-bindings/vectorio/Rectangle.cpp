// vectorio.Rectangle: a filled rectangle whose top-left corner is its position.
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/runtime.h"
#include "shared-bindings/vectorio/VectorShape.h"
#include "shared-module/vectorio/shapes.h"

namespace {

// Binds the rectangle record to Python. The constructor checks the sizes, fills the record and
// then builds the vector shape that holds position and shader, storing it in
// draw_protocol_instance. Width and height live in the rectangle record and are reached through
// this cast, which raises TypeError when the object holds no native rectangle. Position,
// visibility and the other common members come from the shared locals entries.
vectorio_rectangle_t *rect(hv_obj_t self_in) {
    return (vectorio_rectangle_t *)vectorio_checked_shape(self_in, &vectorio_rectangle_type);
}

hv_obj_t rectangle_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    enum { ARG_width, ARG_height, ARG_pixel_shader, ARG_x, ARG_y, ARG_color_index };
    // The parsed values are indexed by the enum above, so the two must keep the same order. Width
    // and height may be given by position, in that order; the rest are keyword only, and
    // pixel_shader has no usable default and must be passed.
    static const hv_arg_t allowed[] = {
        {HV_QSTR_width, HV_ARG_REQUIRED | HV_ARG_INT, {.u_int = 0}},
        {HV_QSTR_height, HV_ARG_REQUIRED | HV_ARG_INT, {.u_int = 0}},
        {HV_QSTR_pixel_shader, HV_ARG_OBJ | HV_ARG_KW_ONLY | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_x, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
        {HV_QSTR_y, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
        {HV_QSTR_color_index, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    // Both sizes are checked before the record is allocated, and width is reported first when both
    // are below 1.
    hv_int_t width = hv_arg_validate_int_min(args[ARG_width].u_int, 1, HV_QSTR_width);
    hv_int_t height = hv_arg_validate_int_min(args[ARG_height].u_int, 1, HV_QSTR_height);
    vectorio_rectangle_t *self = hv_obj_malloc(vectorio_rectangle_t, type);
    common_hal_vectorio_rectangle_construct(
        self, (uint16_t)width, (uint16_t)height, (uint16_t)args[ARG_color_index].u_int);
    // Built after the record is filled, because it carries the record's address for the area and
    // pixel functions. A bad shader or position raises inside the next call, so the constructor
    // then returns no object.
    vectorio_ishape_t ishape = {HV_OBJ_FROM_PTR(self), vectorio_rectangle_get_area, vectorio_rectangle_get_pixel};
    self->draw_protocol_instance = vectorio_vector_shape_make_new(
        ishape, &self->on_dirty, args[ARG_pixel_shader].u_obj, args[ARG_x].u_int, args[ARG_y].u_int);
    return HV_OBJ_FROM_PTR(self);
}

hv_obj_t get_width(hv_obj_t self_in) { return HV_OBJ_NEW_SMALL_INT(rect(self_in)->width); }
HV_DEFINE_CONST_FUN_OBJ_1(get_width_obj, get_width);
hv_obj_t set_width(hv_obj_t self_in, hv_obj_t value) {
    common_hal_vectorio_rectangle_set_width(rect(self_in), (int16_t)hv_obj_get_int(value));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_width_obj, set_width);
const hv_obj_property_t width_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_width_obj), HV_ROM_PTR(&set_width_obj), hv_const_none}};

hv_obj_t get_height(hv_obj_t self_in) { return HV_OBJ_NEW_SMALL_INT(rect(self_in)->height); }
HV_DEFINE_CONST_FUN_OBJ_1(get_height_obj, get_height);
hv_obj_t set_height(hv_obj_t self_in, hv_obj_t value) {
    common_hal_vectorio_rectangle_set_height(rect(self_in), (int16_t)hv_obj_get_int(value));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_height_obj, set_height);
const hv_obj_property_t height_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_height_obj), HV_ROM_PTR(&set_height_obj), hv_const_none}};

// The macro supplies the seven shared entries without a trailing comma, so the comma after it is
// needed.
const hv_rom_map_elem_t rectangle_locals_table[] = {
    VECTORIO_VECTOR_SHAPE_LOCALS,
    {HV_ROM_QSTR(HV_QSTR_width), HV_ROM_PTR(&width_obj)},
    {HV_ROM_QSTR(HV_QSTR_height), HV_ROM_PTR(&height_obj)},
};
HV_DEFINE_CONST_DICT(rectangle_locals_dict, rectangle_locals_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(vectorio_rectangle_type, HV_QSTR_Rectangle, TYPEFLAG_SPECIAL_ACCESSORS, make_new,
    rectangle_make_new, protocol, &vectorio_vector_shape_draw_protocol, locals_dict, &rectangle_locals_dict);
