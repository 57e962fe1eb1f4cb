// rotaryio.IncrementalEncoder: the Python members.
#include "shared-bindings/rotaryio/IncrementalEncoder.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/Pin.h"

namespace {
// Wraps the port layer's quadrature encoder as a Python object with position and divisor
// properties. The property accessors and __enter__ pass through this check, which raises once the
// encoder has been deinitialised. The deinit method, __exit__ and __del__ go round it, since
// releasing may be repeated. The counting itself is done in the port layer; the code here converts
// values and guards access.
rotaryio_incrementalencoder_obj_t *usable(hv_obj_t self_in) {
    rotaryio_incrementalencoder_obj_t *self = (rotaryio_incrementalencoder_obj_t *)HV_OBJ_TO_PTR(self_in);
    if (common_hal_rotaryio_incrementalencoder_deinited(self)) raise_deinited_error();
    return self;
}

hv_obj_t incrementalencoder_make_new(const hv_obj_type_t *, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    enum { ARG_pin_a, ARG_pin_b, ARG_divisor };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_pin_a, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_pin_b, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_divisor, HV_ARG_INT, {.u_int = 4}},
    };
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, args, HV_ARRAY_SIZE(allowed), allowed, vals);
    // Both pins are checked before the allocation, so a pin that is in use or no pin at all raises
    // while no encoder exists.
    const mcu_pin_obj_t *pin_a = validate_obj_is_free_pin(vals[ARG_pin_a].u_obj, HV_QSTR_pin_a);
    const mcu_pin_obj_t *pin_b = validate_obj_is_free_pin(vals[ARG_pin_b].u_obj, HV_QSTR_pin_b);
    // Allocated with a finaliser so that collecting a forgotten encoder runs __del__, which stops
    // its interrupts and releases the pins. Without it the interrupts could outlive the object
    // they work on.
    rotaryio_incrementalencoder_obj_t *self =
        hv_obj_malloc_with_finaliser(rotaryio_incrementalencoder_obj_t, &rotaryio_incrementalencoder_type);
    common_hal_rotaryio_incrementalencoder_construct(self, pin_a, pin_b);
    // Has to follow the construct call, which sets the divisor to 4 and would overwrite an earlier
    // value.
    common_hal_rotaryio_incrementalencoder_set_divisor(self, (int8_t)vals[ARG_divisor].u_int);
    return HV_OBJ_FROM_PTR(self);
}

hv_obj_t incrementalencoder_deinit(hv_obj_t self_in) {
    // Uses the plain cast, not usable(), so that a second deinit, or the finaliser after an
    // explicit one, does not raise.
    common_hal_rotaryio_incrementalencoder_deinit((rotaryio_incrementalencoder_obj_t *)HV_OBJ_TO_PTR(self_in));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(incrementalencoder_deinit_obj, incrementalencoder_deinit);

hv_obj_t incrementalencoder_enter(hv_obj_t self_in) {
    // Called only for its check: entering a with block on a deinitialised encoder raises here, not
    // at the first property access.
    usable(self_in);
    return self_in;
}
HV_DEFINE_CONST_FUN_OBJ_1(incrementalencoder_enter_obj, incrementalencoder_enter);

// Leaving the block releases the pins, so the encoder cannot be entered again afterwards. The
// exception values after self are ignored.
hv_obj_t incrementalencoder_exit(size_t, const hv_obj_t *args) { return incrementalencoder_deinit(args[0]); }
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(incrementalencoder_exit_obj, 4, 4, incrementalencoder_exit);

hv_obj_t incrementalencoder_get_position(hv_obj_t self_in) {
    // A 32-bit position can lie outside the small integer range on a 32-bit machine, so a general
    // integer is made. The divisor is an int8_t and fits a small integer whatever its value.
    return hv_obj_new_int(common_hal_rotaryio_incrementalencoder_get_position(usable(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(incrementalencoder_get_position_obj, incrementalencoder_get_position);

hv_obj_t incrementalencoder_set_position(hv_obj_t self_in, hv_obj_t value) {
    common_hal_rotaryio_incrementalencoder_set_position(usable(self_in), (int32_t)hv_obj_get_int(value));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(incrementalencoder_set_position_obj, incrementalencoder_set_position);

hv_obj_t incrementalencoder_get_divisor(hv_obj_t self_in) {
    return HV_OBJ_NEW_SMALL_INT(common_hal_rotaryio_incrementalencoder_get_divisor(usable(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(incrementalencoder_get_divisor_obj, incrementalencoder_get_divisor);

hv_obj_t incrementalencoder_set_divisor(hv_obj_t self_in, hv_obj_t value) {
    common_hal_rotaryio_incrementalencoder_set_divisor(usable(self_in), (int8_t)hv_obj_get_int(value));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(incrementalencoder_set_divisor_obj, incrementalencoder_set_divisor);

// The three slots are getter, setter and deleter; None in the last means the attribute cannot be
// deleted.
const hv_obj_property_t incrementalencoder_position_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&incrementalencoder_get_position_obj),
                             HV_ROM_PTR(&incrementalencoder_set_position_obj), hv_const_none}};
const hv_obj_property_t incrementalencoder_divisor_obj = {{&hv_type_property},
    {HV_ROM_PTR(&incrementalencoder_get_divisor_obj), HV_ROM_PTR(&incrementalencoder_set_divisor_obj), hv_const_none}};

// __del__ is the name the garbage collector looks up for the finaliser, and it shares deinit's
// function object.
const hv_rom_map_elem_t incrementalencoder_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_deinit), HV_ROM_PTR(&incrementalencoder_deinit_obj)},
    {HV_ROM_QSTR(HV_QSTR___del__), HV_ROM_PTR(&incrementalencoder_deinit_obj)},
    {HV_ROM_QSTR(HV_QSTR___enter__), HV_ROM_PTR(&incrementalencoder_enter_obj)},
    {HV_ROM_QSTR(HV_QSTR___exit__), HV_ROM_PTR(&incrementalencoder_exit_obj)},
    {HV_ROM_QSTR(HV_QSTR_position), HV_ROM_PTR(&incrementalencoder_position_obj)},
    {HV_ROM_QSTR(HV_QSTR_divisor), HV_ROM_PTR(&incrementalencoder_divisor_obj)},
};
HV_DEFINE_CONST_DICT(incrementalencoder_locals_dict, incrementalencoder_locals_table);
}  // namespace

// The special accessors flag is there for position and divisor, which are property objects in the
// locals table: attribute access has to run their getters and setters.
HV_DEFINE_CONST_OBJ_TYPE(rotaryio_incrementalencoder_type, HV_QSTR_IncrementalEncoder, TYPEFLAG_SPECIAL_ACCESSORS,
    make_new, incrementalencoder_make_new, locals_dict, &incrementalencoder_locals_dict);
