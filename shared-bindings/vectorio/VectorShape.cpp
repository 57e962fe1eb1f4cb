// The members shared by Circle, Rectangle and Polygon: position, visibility, shader, colour index and hit
// testing, each reaching the shape's vector shape through its type's draw protocol record.
#include "shared-bindings/vectorio/VectorShape.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-module/displayio/draw_protocol.h"
#include "shared-module/vectorio/shapes.h"

namespace {

// The fields the three shape records share, at offsets that differ by record.
struct shape_fields {
    // Pointers into the record, not copies, so writing through them changes the shape. The stored
    // index is one higher than the value Python sees.
    uint16_t *color_index;
    vectorio_event_t *on_dirty;
    // Holds the vector shape object that carries position, visibility and shader.
    hv_obj_t *draw_protocol_instance;
};

// The same source is compiled once per record type, which lets the compiler supply each record's
// own offsets.
template <typename T>
shape_fields fields_of(hv_obj_t shape) {
    T *s = (T *)HV_OBJ_TO_PTR(shape);
    return {&s->color_index, &s->on_dirty, &s->draw_protocol_instance};
}

// The fields of a shape or of an instance of a Python subclass of one.
shape_fields fields(hv_obj_t obj) {
    // The three types are tried in turn, and only a miss on the last one raises. A further shape
    // type would need its own branch here, or all the shared members would refuse it.
    hv_obj_t shape = vectorio_native_shape(obj, &vectorio_circle_type);
    if (shape != HV_OBJ_NULL) {
        return fields_of<vectorio_circle_t>(shape);
    }
    shape = vectorio_native_shape(obj, &vectorio_rectangle_type);
    if (shape != HV_OBJ_NULL) {
        return fields_of<vectorio_rectangle_t>(shape);
    }
    shape = vectorio_native_shape(obj, &vectorio_polygon_type);
    if (shape == HV_OBJ_NULL) {
        hv_raise_TypeError_varg(HV_ERROR_TEXT("unsupported %q type"), (qstr)hv_obj_get_type(obj)->name);
    }
    return fields_of<vectorio_polygon_t>(shape);
}

// Goes through fields, so each accessor built on it raises TypeError for an object that is not a
// shape.
vectorio_vector_shape_t *layer_of(hv_obj_t shape) {
    return (vectorio_vector_shape_t *)HV_OBJ_TO_PTR(*fields(shape).draw_protocol_instance);
}

hv_obj_t get_x(hv_obj_t self_in) { return HV_OBJ_NEW_SMALL_INT(layer_of(self_in)->x); }
HV_DEFINE_CONST_FUN_OBJ_1(get_x_obj, get_x);
hv_obj_t set_x(hv_obj_t self_in, hv_obj_t value) {
    vectorio_vector_shape_t *self = layer_of(self_in);
    // The range check runs before the setter is called, so 32768 raises and the old x stays.
    common_hal_vectorio_vector_shape_set_x(self, vectorio_checked_coordinate(hv_obj_get_int(value), HV_QSTR_x));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_x_obj, set_x);

hv_obj_t get_y(hv_obj_t self_in) { return HV_OBJ_NEW_SMALL_INT(layer_of(self_in)->y); }
HV_DEFINE_CONST_FUN_OBJ_1(get_y_obj, get_y);
hv_obj_t set_y(hv_obj_t self_in, hv_obj_t value) {
    vectorio_vector_shape_t *self = layer_of(self_in);
    common_hal_vectorio_vector_shape_set_y(self, vectorio_checked_coordinate(hv_obj_get_int(value), HV_QSTR_y));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_y_obj, set_y);

hv_obj_t get_location(hv_obj_t self_in) {
    vectorio_vector_shape_t *self = layer_of(self_in);
    hv_obj_t items[2] = {HV_OBJ_NEW_SMALL_INT(self->x), HV_OBJ_NEW_SMALL_INT(self->y)};
    return hv_obj_new_tuple(2, items);
}
HV_DEFINE_CONST_FUN_OBJ_1(get_location_obj, get_location);
hv_obj_t set_location(hv_obj_t self_in, hv_obj_t value) {
    vectorio_vector_shape_t *self = layer_of(self_in);
    // Only a tuple of exactly two ints is accepted; a list raises.
    hv_arg_validate_type(value, &hv_type_tuple, HV_QSTR_location);
    size_t len;
    hv_obj_t *items;
    hv_obj_get_array(value, &len, &items);
    hv_arg_validate_length(len, 2, HV_QSTR_location);
    hv_int_t x = hv_arg_validate_type_int(items[0], HV_QSTR_x);
    hv_int_t y = hv_arg_validate_type_int(items[1], HV_QSTR_y);
    // Only a changed coordinate is checked and stored; both are checked before either is stored.
    bool x_changed = x != self->x, y_changed = y != self->y;
    // An unchanged coordinate equals a stored int16_t and so is known to fit. Moving from (5, 7)
    // to (5, 9) checks only the 9.
    if (x_changed) {
        vectorio_checked_coordinate(x, HV_QSTR_x);
    }
    if (y_changed) {
        vectorio_checked_coordinate(y, HV_QSTR_y);
    }
    // Assigning the present location does nothing, so the shape is not marked dirty for it.
    if (!x_changed && !y_changed) {
        return hv_const_none;
    }
    // The casts lose nothing, since each value was either range-checked or equal to the stored
    // one.
    self->x = (int16_t)x;
    self->y = (int16_t)y;
    // Marked dirty once, after both coordinates are in place, so a diagonal move is handled as one
    // change rather than an x step and a y step.
    common_hal_vectorio_vector_shape_set_dirty(HV_OBJ_FROM_PTR(self));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_location_obj, set_location);

hv_obj_t get_hidden(hv_obj_t self_in) { return hv_obj_new_bool(layer_of(self_in)->hidden); }
HV_DEFINE_CONST_FUN_OBJ_1(get_hidden_obj, get_hidden);
hv_obj_t set_hidden(hv_obj_t self_in, hv_obj_t value) {
    // Any Python value is accepted and judged by its truth, not only a bool.
    common_hal_vectorio_vector_shape_set_hidden(layer_of(self_in), hv_obj_is_true(value));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_hidden_obj, set_hidden);

hv_obj_t get_pixel_shader(hv_obj_t self_in) { return layer_of(self_in)->pixel_shader; }
HV_DEFINE_CONST_FUN_OBJ_1(get_pixel_shader_obj, get_pixel_shader);
hv_obj_t set_pixel_shader(hv_obj_t self_in, hv_obj_t value) {
    vectorio_vector_shape_t *self = layer_of(self_in);
    // The shader is checked before the setter runs, so a refused one leaves the old shader in use.
    common_hal_vectorio_vector_shape_set_pixel_shader(self, vectorio_checked_pixel_shader(value));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_pixel_shader_obj, set_pixel_shader);

// Undoes the offset of the stored index: a stored 1 reads as 0, and a stored 0 reads as -1.
hv_obj_t get_color_index(hv_obj_t self_in) { return HV_OBJ_NEW_SMALL_INT((hv_int_t)*fields(self_in).color_index - 1); }
HV_DEFINE_CONST_FUN_OBJ_1(get_color_index_obj, get_color_index);
hv_obj_t set_color_index(hv_obj_t self_in, hv_obj_t value) {
    hv_int_t v = hv_obj_get_int(value);
    shape_fields f = fields(self_in);
    // The setter gets pointers to the index and the dirty event instead of a record, so one
    // function serves all three shape types.
    vectorio_shape_set_color_index(f.color_index, f.on_dirty, v);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_color_index_obj, set_color_index);

hv_obj_t contains(hv_obj_t self_in, hv_obj_t x_in, hv_obj_t y_in) {
    vectorio_vector_shape_t *self = layer_of(self_in);
    // A point outside the int16 range raises; it does not answer False.
    int16_t x = vectorio_checked_coordinate(hv_obj_get_int(x_in), HV_QSTR_x);
    int16_t y = vectorio_checked_coordinate(hv_obj_get_int(y_in), HV_QSTR_y);
    return hv_obj_new_bool(common_hal_vectorio_vector_shape_contains(self, x, y));
}

}  // namespace

HV_DEFINE_CONST_FUN_OBJ_3(vectorio_vector_shape_contains_obj, contains);

// Joins the get_ and set_ function objects of one name into a property, so both must be defined
// above. The header's extern declarations give these const objects external linkage; without them
// they would be private to this file and the shapes' locals tables could not link to them.
#define VECTOR_SHAPE_PROPERTY(name) \
    const hv_obj_property_t vectorio_vector_shape_##name##_obj = { \
        {&hv_type_property}, {HV_ROM_PTR(&get_##name##_obj), HV_ROM_PTR(&set_##name##_obj), hv_const_none}};

// A new shared property needs a line here, an extern declaration and an entry in
// VECTORIO_VECTOR_SHAPE_LOCALS.
VECTOR_SHAPE_PROPERTY(x)
VECTOR_SHAPE_PROPERTY(y)
VECTOR_SHAPE_PROPERTY(location)
VECTOR_SHAPE_PROPERTY(hidden)
VECTOR_SHAPE_PROPERTY(pixel_shader)
VECTOR_SHAPE_PROPERTY(color_index)

hv_obj_t vectorio_native_shape(hv_obj_t obj, const hv_obj_type_t *type) {
    // Values that are not object pointers, such as small ints, are answered with null before the
    // cast looks at them.
    if (!hv_obj_is_obj(obj)) {
        return HV_OBJ_NULL;
    }
    hv_obj_t native = hv_obj_cast_to_native_base(obj, HV_OBJ_FROM_PTR(type));
    // For an instance of a Python subclass, this stops use of a native part that has not been
    // initialised yet.
    if (native != HV_OBJ_NULL) {
        hv_obj_assert_native_inited(native);
    }
    return native;
}

// The error names the type of the object passed in, not the shape type that was wanted.
void *vectorio_checked_shape(hv_obj_t obj, const hv_obj_type_t *type) {
    hv_obj_t native = vectorio_native_shape(obj, type);
    if (native == HV_OBJ_NULL) {
        hv_raise_TypeError_varg(HV_ERROR_TEXT("unsupported %q type"), (qstr)hv_obj_get_type(obj)->name);
    }
    return HV_OBJ_TO_PTR(native);
}

// Accepts a Palette or a ColorConverter and returns it unchanged, so the call can stand as an
// argument. The error names the pixel_shader argument, not the type received.
hv_obj_t vectorio_checked_pixel_shader(hv_obj_t shader) {
    if (!hv_obj_is_type(shader, &displayio_palette_type) && !hv_obj_is_type(shader, &displayio_colorconverter_type)) {
        hv_raise_TypeError_varg(HV_ERROR_TEXT("unsupported %q type"), HV_QSTR_pixel_shader);
    }
    return shader;
}

// Both ends are included, from -32768 to 32767, so the cast cannot change the value. The name is
// used in the error.
int16_t vectorio_checked_coordinate(hv_int_t value, qstr name) {
    return (int16_t)hv_arg_validate_int_range(value, INT16_MIN, INT16_MAX, name);
}

hv_obj_t vectorio_vector_shape_make_new(
    vectorio_ishape_t ishape, vectorio_event_t *on_dirty, hv_obj_t pixel_shader, hv_int_t x, hv_int_t y) {
    // All three arguments are checked before the allocation. The coordinates arrive at full width
    // so that 40000 raises here instead of having been narrowed by the caller.
    hv_obj_t shader = vectorio_checked_pixel_shader(pixel_shader);
    int16_t x16 = vectorio_checked_coordinate(x, HV_QSTR_x);
    int16_t y16 = vectorio_checked_coordinate(y, HV_QSTR_y);
    vectorio_vector_shape_t *self = hv_obj_malloc(vectorio_vector_shape_t, &vectorio_vector_shape_type);
    common_hal_vectorio_vector_shape_construct(self, ishape, on_dirty, shader, x16, y16);
    return HV_OBJ_FROM_PTR(self);
}

hv_obj_t vectorio_vector_shape_get_draw_protocol_self(hv_obj_t shape) { return *fields(shape).draw_protocol_instance; }

// The getter turns a shape into its vector shape, the object the drawing functions of the last
// member work on.
const displayio_draw_protocol_t vectorio_vector_shape_draw_protocol = {
    HV_QSTR_protocol_draw, vectorio_vector_shape_get_draw_protocol_self, &vectorio_vector_shape_draw_protocol_impl};
