// vectorio.Polygon: a closed outline of points filled by the nonzero winding rule.
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objlist.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared-bindings/vectorio/VectorShape.h"
#include "shared-module/vectorio/shapes.h"

namespace {

// Turns Python point lists into flat int16 arrays and back, and binds the polygon record to
// Python. The constructor and the points setter both take their input through parse_points, so
// they accept and refuse the same lists. Construction then pairs the record with a vector shape
// that holds position and shader, kept in draw_protocol_instance. This cast guards the points
// accessors: it raises TypeError when the object has no native polygon.
vectorio_polygon_t *poly(hv_obj_t self_in) {
    return (vectorio_polygon_t *)vectorio_checked_shape(self_in, &vectorio_polygon_type);
}

// The points as x0, y0, x1, y1, ... in a new block; `len` gets the number of int16 values. The count is kept
// where 16 bits hold twice it.
int16_t *parse_points(hv_obj_t points, uint16_t *len) {
    // The outline must be a list and each point a tuple; other sequences are refused.
    hv_arg_validate_type(points, &hv_type_list, HV_QSTR_points);
    size_t n;
    hv_obj_t *items;
    hv_obj_get_array(points, &n, &items);
    // At most 32767 points pass, which makes 65534 values, so the doubled count still fits the
    // uint16_t length.
    hv_arg_validate_length_max(n, UINT16_MAX / 2, HV_QSTR_points);
    // An empty list still asks for one element, so the allocation is never of size zero; the list
    // is refused further down.
    int16_t *values = m_new(int16_t, n * 2 + (n == 0));
    for (size_t i = 0; i < n; i++) {
        hv_arg_validate_type(items[i], &hv_type_tuple, HV_QSTR_point);
        size_t m;
        hv_obj_t *xy;
        hv_obj_get_array(items[i], &m, &xy);
        hv_arg_validate_length(m, 2, HV_QSTR_point);
        // Each coordinate must be an int from -32768 to 32767; a value outside raises instead of
        // wrapping.
        values[2 * i] = vectorio_checked_coordinate(hv_arg_validate_type_int(xy[0], HV_QSTR_x), HV_QSTR_x);
        values[2 * i + 1] = vectorio_checked_coordinate(hv_arg_validate_type_int(xy[1], HV_QSTR_y), HV_QSTR_y);
    }
    // The count is tested after the items, so a short list with a malformed point reports the
    // point first. The length is written only when all checks have passed.
    if (n < 3) {
        hv_raise_TypeError(HV_ERROR_TEXT("Polygon needs at least 3 points"));
    }
    *len = (uint16_t)(n * 2);
    return values;
}

hv_obj_t polygon_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    enum { ARG_points, ARG_pixel_shader, ARG_x, ARG_y, ARG_color_index };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_points, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_pixel_shader, HV_ARG_OBJ | HV_ARG_KW_ONLY | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_x, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
        {HV_QSTR_y, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
        {HV_QSTR_color_index, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    uint16_t len;
    // Parsed before the record is allocated, so bad points raise without leaving a polygon behind.
    int16_t *points = parse_points(args[ARG_points].u_obj, &len);
    vectorio_polygon_t *self = hv_obj_malloc(vectorio_polygon_t, type);
    common_hal_vectorio_polygon_construct(self, points, len, (uint16_t)args[ARG_color_index].u_int);
    vectorio_ishape_t ishape = {HV_OBJ_FROM_PTR(self), vectorio_polygon_get_area, vectorio_polygon_get_pixel};
    self->draw_protocol_instance = vectorio_vector_shape_make_new(
        ishape, &self->on_dirty, args[ARG_pixel_shader].u_obj, args[ARG_x].u_int, args[ARG_y].u_int);
    return HV_OBJ_FROM_PTR(self);
}

hv_obj_t get_points(hv_obj_t self_in) {
    vectorio_polygon_t *self = poly(self_in);
    hv_obj_t list = hv_obj_new_list(0, nullptr);
    // Steps over x, y pairs: three points give a len of 6, so i takes 0, 2 and 4. The list and
    // tuples are new on each read, so changing them does not alter the polygon until the list is
    // assigned back.
    for (uint16_t i = 0; i + 1 < self->len; i += 2) {
        hv_obj_t xy[2] = {HV_OBJ_NEW_SMALL_INT(self->points_list[i]), HV_OBJ_NEW_SMALL_INT(self->points_list[i + 1])};
        hv_obj_list_append(list, hv_obj_new_tuple(2, xy));
    }
    return list;
}
HV_DEFINE_CONST_FUN_OBJ_1(get_points_obj, get_points);
hv_obj_t set_points(hv_obj_t self_in, hv_obj_t value) {
    uint16_t len;
    // Parsing comes first, so a refused list raises while the polygon still has its old outline.
    int16_t *points = parse_points(value, &len);
    common_hal_vectorio_polygon_set_points(poly(self_in), points, len);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_points_obj, set_points);
const hv_obj_property_t points_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_points_obj), HV_ROM_PTR(&set_points_obj), hv_const_none}};

const hv_rom_map_elem_t polygon_locals_table[] = {
    VECTORIO_VECTOR_SHAPE_LOCALS,
    {HV_ROM_QSTR(HV_QSTR_points), HV_ROM_PTR(&points_obj)},
};
HV_DEFINE_CONST_DICT(polygon_locals_dict, polygon_locals_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(vectorio_polygon_type, HV_QSTR_Polygon, TYPEFLAG_SPECIAL_ACCESSORS, make_new, polygon_make_new,
    protocol, &vectorio_vector_shape_draw_protocol, locals_dict, &polygon_locals_dict);
