// synthio.Biquad(mode, frequency, Q=1/sqrt(2), A=None): a filter of a FilterMode whose frequency, Q and
// gain A are block inputs; and the FilterMode enumeration.
#include "shared-bindings/synthio/Biquad.h"

#include "py/argcheck.h"
#include "py/runtime.h"
#include "shared-bindings/synthio/block_property.h"

namespace {

// Provides the Biquad type, which stores a filter mode and three block inputs, and the FilterMode
// enumeration that names the modes. The constructor parses its arguments, turns the mode member
// into a number and passes the other values through the slot assigner that LFO and Math also use.
// Reading mode goes the other way, from the stored number back to the member. No filtering is done
// here; the object only holds the settings.
synthio_biquad_t *self_of(hv_obj_t self_in) { return (synthio_biquad_t *)HV_OBJ_TO_PTR(self_in); }

hv_obj_t biquad_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    enum { ARG_mode, ARG_frequency, ARG_Q, ARG_A };
    // Q uses a null object to mark an argument that was not passed, because its default is a float
    // object made at run time. A can use the constant None directly.
    static const hv_arg_t allowed[] = {
        {HV_QSTR_mode, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_frequency, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_Q, HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_A, HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    // The mode is converted before the object is allocated, so a wrong mode raises before there is
    // a half-filled Biquad.
    int mode = ondrel_enum_value(&synthio_filter_mode_type, args[ARG_mode].u_obj, HV_QSTR_mode);
    // Only an omitted Q gets the default. An explicit None is not replaced and goes on to the slot
    // assigner.
    hv_obj_t q = args[ARG_Q].u_obj == HV_OBJ_NULL ? hv_obj_new_float(0.70710677f) : args[ARG_Q].u_obj;
    synthio_biquad_t *self = hv_obj_malloc(synthio_biquad_t, type);
    self->mode = (uint8_t)mode;
    // The name passed last is the Python one, so an error can speak of frequency although the
    // field is f0.
    synthio_block_assign_slot(args[ARG_frequency].u_obj, &self->f0, HV_QSTR_frequency);
    synthio_block_assign_slot(q, &self->Q, HV_QSTR_Q);
    synthio_block_assign_slot(args[ARG_A].u_obj, &self->A, HV_QSTR_A);
    return HV_OBJ_FROM_PTR(self);
}

hv_obj_t get_mode(hv_obj_t self_in) { return ondrel_enum_find(&synthio_filter_mode_type, self_of(self_in)->mode); }
HV_DEFINE_CONST_FUN_OBJ_1(get_mode_obj, get_mode);
// With no setter the mode is fixed when the filter is made; the three inputs below can be changed
// later.
const hv_obj_property_t mode_obj = {{&hv_type_property}, {HV_ROM_PTR(&get_mode_obj), hv_const_none, hv_const_none}};

// Each line produces the property object, such as frequency_obj, that the table below refers to.
// The last argument is the slot to read and write, named in terms of self.
SYNTHIO_BLOCK_PROPERTY(synthio_biquad_t, frequency, self->f0)
SYNTHIO_BLOCK_PROPERTY(synthio_biquad_t, Q, self->Q)
SYNTHIO_BLOCK_PROPERTY(synthio_biquad_t, A, self->A)

const hv_rom_map_elem_t biquad_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_mode), HV_ROM_PTR(&mode_obj)},
    {HV_ROM_QSTR(HV_QSTR_frequency), HV_ROM_PTR(&frequency_obj)},
    {HV_ROM_QSTR(HV_QSTR_Q), HV_ROM_PTR(&Q_obj)},
    {HV_ROM_QSTR(HV_QSTR_A), HV_ROM_PTR(&A_obj)},
};
HV_DEFINE_CONST_DICT(biquad_locals_dict, biquad_locals_table);

// ---- FilterMode ----

void filter_mode_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    ondrel_enum_obj_print_helper(HV_QSTR_synthio, print, self_in, kind);
}

// In Python order.
const ondrel_enum_obj_t filter_mode_members[] = {
    {{&synthio_filter_mode_type}, SYNTHIO_LOW_PASS, HV_QSTR_LOW_PASS},
    {{&synthio_filter_mode_type}, SYNTHIO_HIGH_PASS, HV_QSTR_HIGH_PASS},
    {{&synthio_filter_mode_type}, SYNTHIO_BAND_PASS, HV_QSTR_BAND_PASS},
    {{&synthio_filter_mode_type}, SYNTHIO_NOTCH, HV_QSTR_NOTCH},
    {{&synthio_filter_mode_type}, SYNTHIO_LOW_SHELF, HV_QSTR_LOW_SHELF},
    {{&synthio_filter_mode_type}, SYNTHIO_HIGH_SHELF, HV_QSTR_HIGH_SHELF},
    {{&synthio_filter_mode_type}, SYNTHIO_PEAKING_EQ, HV_QSTR_PEAKING_EQ},
};
// The indexes follow the order of filter_mode_members, so a member inserted in the middle shifts
// every later entry.
const hv_rom_map_elem_t filter_mode_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_LOW_PASS), HV_ROM_PTR(&filter_mode_members[0])},
    {HV_ROM_QSTR(HV_QSTR_HIGH_PASS), HV_ROM_PTR(&filter_mode_members[1])},
    {HV_ROM_QSTR(HV_QSTR_BAND_PASS), HV_ROM_PTR(&filter_mode_members[2])},
    {HV_ROM_QSTR(HV_QSTR_NOTCH), HV_ROM_PTR(&filter_mode_members[3])},
    {HV_ROM_QSTR(HV_QSTR_LOW_SHELF), HV_ROM_PTR(&filter_mode_members[4])},
    {HV_ROM_QSTR(HV_QSTR_HIGH_SHELF), HV_ROM_PTR(&filter_mode_members[5])},
    {HV_ROM_QSTR(HV_QSTR_PEAKING_EQ), HV_ROM_PTR(&filter_mode_members[6])},
};
HV_DEFINE_CONST_DICT(filter_mode_locals_dict, filter_mode_locals_table);

}  // namespace

// Without a make_new slot the constant members above are the only ones a program gets. The type
// sits outside the unnamed namespace because the header declares it for other files.
HV_DEFINE_CONST_OBJ_TYPE(
    synthio_filter_mode_type, HV_QSTR_FilterMode, 0, print, filter_mode_print, locals_dict, &filter_mode_locals_dict);

// Unlike LFO and Math this type has no protocol slot: a Biquad takes blocks as inputs but is not
// itself a block.
HV_DEFINE_CONST_OBJ_TYPE(synthio_biquad_type_obj, HV_QSTR_Biquad, TYPEFLAG_SPECIAL_ACCESSORS, make_new, biquad_make_new,
    locals_dict, &biquad_locals_dict);
