// The microcontroller module: the processor object, interrupt control, the next reset's mode, the reset
// itself and the chip's pins (microcontroller.pin).
#include "shared-bindings/microcontroller/__init__.h"

#include "common-hal/microcontroller/interrupts.h"
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/microcontroller/Processor.h"
#include "shared-bindings/microcontroller/ResetReason.h"

namespace {
// Puts the chip-level functions in front of scripts and gathers them with the processor object,
// the enum types and the pin table into one module. The functions are thin: they convert or check
// an argument, call the common-hal layer and return None. on_next_reset() has to be called before
// reset(), because reset() does not come back.
hv_obj_t mcu_delay_us(hv_obj_t delay_obj) {
    common_hal_mcu_delay_us((uint32_t)hv_obj_get_int(delay_obj));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(mcu_delay_us_obj, mcu_delay_us);

// Nothing in this binding turns interrupts on again by itself; a script has to pair this call with
// enable_interrupts().
hv_obj_t mcu_disable_interrupts() {
    common_hal_mcu_disable_interrupts();
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_0(mcu_disable_interrupts_obj, mcu_disable_interrupts);

hv_obj_t mcu_enable_interrupts() {
    common_hal_mcu_enable_interrupts();
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_0(mcu_enable_interrupts_obj, mcu_enable_interrupts);

hv_obj_t mcu_on_next_reset(hv_obj_t run_mode_obj) {
    // Only a RunMode member is accepted. The plain integer 2 is refused, even though
    // RunMode.SAFE_MODE has that value.
    if (!hv_obj_is_type(run_mode_obj, &mcu_runmode_type)) hv_arg_error_invalid(HV_QSTR_run_mode);
    common_hal_mcu_on_next_reset((mcu_runmode_t)ondrel_enum_value(&mcu_runmode_type, run_mode_obj, HV_QSTR_run_mode));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(mcu_on_next_reset_obj, mcu_on_next_reset);

// No return value is needed, as the common-hal function is declared noreturn; script code after
// the call does not run.
hv_obj_t mcu_reset() { common_hal_mcu_reset(); }
HV_DEFINE_CONST_FUN_OBJ_0(mcu_reset_obj, mcu_reset);
}  // namespace

// The port's pin table serves directly as this module's globals. The module is not registered
// under a name of its own here; scripts reach it as the pin attribute in the table below.
HV_DEFINE_BUILTIN_MODULE(hv_module_microcontroller_pin, mcu_pin_globals);

namespace {
// nvm and watchdog are present with the value None, so reading them gives None where a missing
// name would raise. Letter case matters in two pairs: cpu is the object and Processor its type,
// while pin is the module of pins and Pin their type.
const hv_rom_map_elem_t mcu_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_microcontroller)},
    {HV_ROM_QSTR(HV_QSTR_cpu), HV_ROM_PTR(&common_hal_mcu_processor_obj)},
    {HV_ROM_QSTR(HV_QSTR_delay_us), HV_ROM_PTR(&mcu_delay_us_obj)},
    {HV_ROM_QSTR(HV_QSTR_disable_interrupts), HV_ROM_PTR(&mcu_disable_interrupts_obj)},
    {HV_ROM_QSTR(HV_QSTR_enable_interrupts), HV_ROM_PTR(&mcu_enable_interrupts_obj)},
    {HV_ROM_QSTR(HV_QSTR_on_next_reset), HV_ROM_PTR(&mcu_on_next_reset_obj)},
    {HV_ROM_QSTR(HV_QSTR_reset), HV_ROM_PTR(&mcu_reset_obj)},
    {HV_ROM_QSTR(HV_QSTR_nvm), hv_const_none},
    {HV_ROM_QSTR(HV_QSTR_watchdog), hv_const_none},
    {HV_ROM_QSTR(HV_QSTR_ResetReason), HV_ROM_PTR(&mcu_reset_reason_type)},
    {HV_ROM_QSTR(HV_QSTR_RunMode), HV_ROM_PTR(&mcu_runmode_type)},
    {HV_ROM_QSTR(HV_QSTR_Pin), HV_ROM_PTR(&mcu_pin_type)},
    {HV_ROM_QSTR(HV_QSTR_Processor), HV_ROM_PTR(&mcu_processor_type)},
    {HV_ROM_QSTR(HV_QSTR_pin), HV_ROM_PTR(&hv_module_microcontroller_pin)},
};
HV_DEFINE_CONST_DICT(mcu_module_globals, mcu_module_globals_table);
}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_microcontroller, mcu_module_globals);
HV_REGISTER_MODULE(microcontroller, hv_module_microcontroller);
