// msgpack.ExtType: an extension item, a code and its data.
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/msgpack/__init__.h"

namespace {

// Gives scripts an object that pairs an extension code with its data, both readable and writable.
// The constructor and the code setter each hold the code to 0 through 127, so either way in keeps
// the same range. The data is handed over as it is, with no check of its type in these bindings.
// self_of is the cast that the accessors share.
mod_msgpack_extype_obj_t *self_of(hv_obj_t self_in) { return (mod_msgpack_extype_obj_t *)HV_OBJ_TO_PTR(self_in); }

hv_obj_t exttype_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    (void)type;
    enum { ARG_code, ARG_data };
    static const hv_arg_t allowed_args[] = {
        {HV_QSTR_code, HV_ARG_REQUIRED | HV_ARG_INT, {.u_int = 0}},
        {HV_QSTR_data, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed_args)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed_args), allowed_args, args);
    // A code outside 0 to 127 is refused before the object is made; the code setter keeps the same
    // limits but raises AttributeError.
    hv_int_t code = hv_arg_validate_int_range(args[ARG_code].u_int, 0, 127, HV_QSTR_code);
    // Creation is left to the shared-module function, which takes no type argument; that is why
    // the type parameter goes unused.
    return mod_msgpack_exttype_new(code, args[ARG_data].u_obj);
}

hv_obj_t exttype_get_code(hv_obj_t self_in) { return HV_OBJ_NEW_SMALL_INT(self_of(self_in)->code); }
HV_DEFINE_CONST_FUN_OBJ_1(exttype_get_code_obj, exttype_get_code);

hv_obj_t exttype_set_code(hv_obj_t self_in, hv_obj_t code_in) {
    hv_int_t code = hv_obj_get_int(code_in);
    // The test comes before the store, so a refused value leaves the old code in place: 127 is
    // stored, while 128 and -1 raise.
    if (code < 0 || code > 127) {
        hv_raise_AttributeError(HV_ERROR_TEXT("code outside range 0~127"));
    }
    self_of(self_in)->code = code;
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(exttype_set_code_obj, exttype_set_code);

// Getter and setter are filled in and the deleter is None, so code can be read and assigned but
// not deleted.
const hv_obj_property_t exttype_code_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&exttype_get_code_obj), HV_ROM_PTR(&exttype_set_code_obj), hv_const_none}};

hv_obj_t exttype_get_data(hv_obj_t self_in) { return self_of(self_in)->data; }
HV_DEFINE_CONST_FUN_OBJ_1(exttype_get_data_obj, exttype_get_data);

hv_obj_t exttype_set_data(hv_obj_t self_in, hv_obj_t data_in) {
    // The object replaces the earlier data directly, and the getter hands back this same object.
    self_of(self_in)->data = data_in;
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(exttype_set_data_obj, exttype_set_data);

const hv_obj_property_t exttype_data_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&exttype_get_data_obj), HV_ROM_PTR(&exttype_set_data_obj), hv_const_none}};

const hv_rom_map_elem_t exttype_locals_dict_table[] = {
    {HV_ROM_QSTR(HV_QSTR_code), HV_ROM_PTR(&exttype_code_obj)},
    {HV_ROM_QSTR(HV_QSTR_data), HV_ROM_PTR(&exttype_data_obj)},
};
HV_DEFINE_CONST_DICT(exttype_locals_dict, exttype_locals_dict_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(mod_msgpack_exttype_type, HV_QSTR_ExtType, TYPEFLAG_SPECIAL_ACCESSORS, make_new,
    exttype_make_new, locals_dict, &exttype_locals_dict);
