// microcontroller.Processor: read-only properties of the board's processor.
#include "shared-bindings/microcontroller/Processor.h"

#include "py/objarray.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/ResetReason.h"

namespace {
// Presents the processor as an object whose properties are read afresh from the common-hal layer
// at each access. The getters ignore the object they are called on, since there is one processor
// and the object holds no state. Each getter wraps its reading as a script value, a macro turns
// the getters into read-only properties, and the locals table publishes these under their names.
hv_obj_t processor_get_frequency(hv_obj_t) {
    // The conversion takes the value as unsigned, so a large frequency does not come out negative.
    return hv_obj_new_int_from_uint(common_hal_mcu_processor_get_frequency());
}
HV_DEFINE_CONST_FUN_OBJ_1(processor_get_frequency_obj, processor_get_frequency);

hv_obj_t processor_get_reset_reason(hv_obj_t) {
    return mcu_reset_reason_to_obj(common_hal_mcu_processor_get_reset_reason());
}
HV_DEFINE_CONST_FUN_OBJ_1(processor_get_reset_reason_obj, processor_get_reset_reason);

hv_obj_t processor_get_temperature(hv_obj_t) { return hv_obj_new_float(common_hal_mcu_processor_get_temperature()); }
HV_DEFINE_CONST_FUN_OBJ_1(processor_get_temperature_obj, processor_get_temperature);

hv_obj_t processor_get_voltage(hv_obj_t) { return hv_obj_new_float(common_hal_mcu_processor_get_voltage()); }
HV_DEFINE_CONST_FUN_OBJ_1(processor_get_voltage_obj, processor_get_voltage);

hv_obj_t processor_get_uid(hv_obj_t) {
    // The common-hal call receives no length, so it must write exactly
    // COMMON_HAL_MCU_PROCESSOR_UID_LENGTH bytes, the size that the result is also built with.
    uint8_t raw_id[COMMON_HAL_MCU_PROCESSOR_UID_LENGTH];
    common_hal_mcu_processor_get_uid(raw_id);
    return hv_obj_new_bytearray(sizeof(raw_id), raw_id);
}
HV_DEFINE_CONST_FUN_OBJ_1(processor_get_uid_obj, processor_get_uid);

// The name is pasted into both identifiers: uid defines processor_uid_obj around
// processor_get_uid_obj. The getter object must therefore be defined above under that pattern.
#define HV_READ_ONLY_PROPERTY(name) \
    const hv_obj_property_t processor_##name##_obj = { \
        {&hv_type_property}, {HV_ROM_PTR(&processor_get_##name##_obj), hv_const_none, hv_const_none}};
// A new property needs a line here and one in the locals table below; without the second, scripts
// cannot see it.
HV_READ_ONLY_PROPERTY(frequency)
HV_READ_ONLY_PROPERTY(reset_reason)
HV_READ_ONLY_PROPERTY(temperature)
HV_READ_ONLY_PROPERTY(voltage)
HV_READ_ONLY_PROPERTY(uid)
#undef HV_READ_ONLY_PROPERTY

const hv_rom_map_elem_t processor_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_frequency), HV_ROM_PTR(&processor_frequency_obj)},
    {HV_ROM_QSTR(HV_QSTR_reset_reason), HV_ROM_PTR(&processor_reset_reason_obj)},
    {HV_ROM_QSTR(HV_QSTR_temperature), HV_ROM_PTR(&processor_temperature_obj)},
    {HV_ROM_QSTR(HV_QSTR_uid), HV_ROM_PTR(&processor_uid_obj)},
    {HV_ROM_QSTR(HV_QSTR_voltage), HV_ROM_PTR(&processor_voltage_obj)},
};
HV_DEFINE_CONST_DICT(processor_locals_dict, processor_locals_table);
}  // namespace

// No make_new is given, so scripts use the one constant object below instead of building their
// own.
HV_DEFINE_CONST_OBJ_TYPE(
    mcu_processor_type, HV_QSTR_Processor, TYPEFLAG_SPECIAL_ACCESSORS, locals_dict, &processor_locals_dict);

const mcu_processor_obj_t common_hal_mcu_processor_obj = {{&mcu_processor_type}};
