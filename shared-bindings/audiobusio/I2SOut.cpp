// audiobusio.I2SOut: the output object's Python members.
#include "shared-bindings/audiobusio/I2SOut.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objtype.h"
#include "py/runtime.h"

namespace {

// Gives Python a handle on an I2S output that it can release but not create, since calling the
// type raises NotImplementedError. deinit(), `__del__` and `__exit__` all end in the same port
// call, and entering a `with` block is refused once the output has been released.
audiobusio_i2sout_obj_t *self_of(hv_obj_t self_in) { return (audiobusio_i2sout_obj_t *)HV_OBJ_TO_PTR(self_in); }

// The output is not built from pins: the device tree fixes them.
hv_obj_t i2sout_make_new(const hv_obj_type_t *, size_t, size_t, const hv_obj_t *) {
    hv_raise_NotImplementedError_varg(HV_ERROR_TEXT("Use device tree to define %q devices"), HV_QSTR_I2S);
}

// Makes no deinitialised check, as the port call may be repeated: a finaliser or the end of a
// `with` block can follow an explicit deinit().
hv_obj_t i2sout_deinit(hv_obj_t self_in) {
    common_hal_audiobusio_i2sout_deinit(self_of(self_in));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(i2sout_deinit_obj, i2sout_deinit);

hv_obj_t i2sout_enter(hv_obj_t self_in) {
    if (common_hal_audiobusio_i2sout_deinited(self_of(self_in))) raise_deinited_error();
    return self_in;
}
HV_DEFINE_CONST_FUN_OBJ_1(i2sout_enter_obj, i2sout_enter);

// Receives self and the three exception values; returning None lets an exception raised in the
// block carry on.
hv_obj_t i2sout_exit(size_t, const hv_obj_t *args) { return i2sout_deinit(args[0]); }
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(i2sout_exit_obj, 4, 4, i2sout_exit);

const hv_rom_map_elem_t i2sout_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_deinit), HV_ROM_PTR(&i2sout_deinit_obj)},
    {HV_ROM_QSTR(HV_QSTR___del__), HV_ROM_PTR(&i2sout_deinit_obj)},
    {HV_ROM_QSTR(HV_QSTR___enter__), HV_ROM_PTR(&i2sout_enter_obj)},
    {HV_ROM_QSTR(HV_QSTR___exit__), HV_ROM_PTR(&i2sout_exit_obj)},
};
HV_DEFINE_CONST_DICT(i2sout_locals_dict, i2sout_locals_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(
    audiobusio_i2sout_type, HV_QSTR_I2SOut, 0, make_new, i2sout_make_new, locals_dict, &i2sout_locals_dict);
