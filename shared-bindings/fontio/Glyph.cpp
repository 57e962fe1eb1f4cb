// fontio.Glyph: a tuple type whose items also load by field name.
#include "shared-bindings/fontio/Glyph.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objtuple.h"
#include "py/runtime.h"

namespace {

// Builds glyph records as tuples of a fixed length whose items can also be read by name. The order
// of this table fixes which name belongs to which tuple position, for printing and for attribute
// loads. Construction from Python parses the arguments into the same order and then goes through
// fontio_glyph_new, the same path that native code uses.
const qstr glyph_fields[FONTIO_GLYPH_FIELDS] = {HV_QSTR_bitmap, HV_QSTR_tile_index, HV_QSTR_width, HV_QSTR_height,
    HV_QSTR_dx, HV_QSTR_dy, HV_QSTR_shift_x, HV_QSTR_shift_y};

// The rows must stay in the order of glyph_fields, because parsed values are copied to tuple
// positions by number. All fields are required, may be given by position or keyword, and are kept
// as objects without a type check.
const hv_arg_t glyph_args[FONTIO_GLYPH_FIELDS] = {
    {HV_QSTR_bitmap, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
    {HV_QSTR_tile_index, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
    {HV_QSTR_width, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
    {HV_QSTR_height, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
    {HV_QSTR_dx, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
    {HV_QSTR_dy, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
    {HV_QSTR_shift_x, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
    {HV_QSTR_shift_y, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
};

// The requested type is ignored, since fontio_glyph_new always creates a plain Glyph.
hv_obj_t glyph_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    (void)type;
    hv_arg_val_t vals[FONTIO_GLYPH_FIELDS];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, FONTIO_GLYPH_FIELDS, glyph_args, vals);
    hv_obj_t fields[FONTIO_GLYPH_FIELDS];
    for (size_t i = 0; i < FONTIO_GLYPH_FIELDS; i++) fields[i] = vals[i].u_obj;
    return fontio_glyph_new(fields);
}

void glyph_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)kind;
    const hv_obj_tuple_t *t = (const hv_obj_tuple_t *)HV_OBJ_TO_PTR(self_in);
    hv_print_str(print, "Glyph(");
    for (size_t i = 0; i < FONTIO_GLYPH_FIELDS; i++) {
        // The separator is part of the format from the second field on, giving text such as
        // Glyph(bitmap=..., tile_index=5, width=6, ...).
        hv_printf(print, i == 0 ? "%q=" : ", %q=", glyph_fields[i]);
        hv_obj_print_helper(print, t->items[i], PRINT_REPR);
    }
    hv_print_str(print, ")");
}

// Fields by name; any other name is looked up among the tuple methods (count, index).
void glyph_attr(hv_obj_t self_in, qstr attr, hv_obj_t *dest) {
    // A non-null first slot marks a store or a deletion rather than a load; both are refused
    // because the record is immutable like a tuple.
    if (dest[0] != HV_OBJ_NULL) {
        hv_raise_AttributeError(HV_ERROR_TEXT("can't set attribute"));
    }
    for (size_t i = 0; i < FONTIO_GLYPH_FIELDS; i++) {
        // Names are interned, so comparing their numbers is enough.
        if (glyph_fields[i] == attr) {
            dest[0] = ((const hv_obj_tuple_t *)HV_OBJ_TO_PTR(self_in))->items[i];
            return;
        }
    }
    hv_obj_dict_t *locals = HV_OBJ_TYPE_GET_SLOT(&hv_type_tuple, locals_dict);
    hv_map_elem_t *elem = hv_map_lookup(&locals->map, hv_obj_new_qstr(attr), HV_MAP_LOOKUP);
    // If the name is not found, dest stays empty, which tells the runtime that the attribute does
    // not exist.
    if (elem != nullptr) hv_convert_member_lookup(self_in, &hv_type_tuple, elem->value, dest);
}

}  // namespace

// Length, operators, indexing and iteration are borrowed from tuple, which works because the
// object has the tuple layout. The equality flag lets a Glyph be compared with a plain tuple.
HV_DEFINE_CONST_OBJ_TYPE(fontio_glyph_type, HV_QSTR_Glyph, TYPEFLAG_EQ_ACROSS_TYPES, make_new, glyph_make_new, print,
    glyph_print, unary_op, hv_obj_tuple_unary_op, binary_op, hv_obj_tuple_binary_op, attr, glyph_attr, subscr,
    hv_obj_tuple_subscr, iter, hv_obj_tuple_getiter, parent, &hv_type_tuple);

// The caller must supply FONTIO_GLYPH_FIELDS objects. They are copied into the new tuple, so the
// array may live on the caller's stack.
hv_obj_t fontio_glyph_new(const hv_obj_t *fields) {
    hv_obj_tuple_t *t = hv_obj_malloc_var(hv_obj_tuple_t, items, hv_obj_t, FONTIO_GLYPH_FIELDS, &fontio_glyph_type);
    t->len = FONTIO_GLYPH_FIELDS;
    for (size_t i = 0; i < FONTIO_GLYPH_FIELDS; i++) t->items[i] = fields[i];
    return HV_OBJ_FROM_PTR(t);
}
