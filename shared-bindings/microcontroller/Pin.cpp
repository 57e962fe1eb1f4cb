// microcontroller.Pin: printing by the board table, and the pin argument checks.
#include "shared-bindings/microcontroller/Pin.h"

#include "py/argcheck.h"
#include "py/runtime.h"
#include "shared-bindings/board/__init__.h"
#include "shared-bindings/microcontroller/__init__.h"

namespace {
// The first name under which `table` holds `pin`, or 0.
qstr name_in(const hv_obj_dict_t *table, const mcu_pin_obj_t *pin) {
    const hv_map_t *map = &table->map;
    for (size_t i = 0; i < map->used; i++) {
        if (map->table[i].value == HV_OBJ_FROM_PTR(pin)) return HV_OBJ_QSTR_VALUE(map->table[i].key);
    }
    return 0;
}

// "board." and the pin's first board name in table order, else "microcontroller.pin." and its chip name.
void pin_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t) {
    const mcu_pin_obj_t *self = (const mcu_pin_obj_t *)HV_OBJ_TO_PTR(self_in);
    qstr board_name = name_in(&board_module_globals, self);
    if (board_name != 0) {
        hv_printf(print, "board.%q", board_name);
    } else {
        hv_printf(print, "microcontroller.pin.%q", mcu_pin_name(self));
    }
}
}  // namespace

qstr mcu_pin_name(const mcu_pin_obj_t *pin) { return name_in(&mcu_pin_globals, pin); }

const mcu_pin_obj_t *validate_obj_is_pin(hv_obj_t obj, qstr arg_name) {
    return (const mcu_pin_obj_t *)HV_OBJ_TO_PTR(hv_arg_validate_type(obj, &mcu_pin_type, arg_name));
}

const mcu_pin_obj_t *validate_obj_is_free_pin(hv_obj_t obj, qstr arg_name) {
    const mcu_pin_obj_t *pin = validate_obj_is_pin(obj, arg_name);
    if (!common_hal_mcu_pin_is_free(pin)) hv_raise_ValueError_varg(HV_ERROR_TEXT("%q in use"), mcu_pin_name(pin));
    return pin;
}

const mcu_pin_obj_t *validate_obj_is_free_pin_or_none(hv_obj_t obj, qstr arg_name) {
    if (obj == hv_const_none) return nullptr;
    return validate_obj_is_free_pin(obj, arg_name);
}

HV_DEFINE_CONST_OBJ_TYPE(mcu_pin_type, HV_QSTR_Pin, 0, print, pin_print);
