// The microcontroller module's port layer: the table of the chip's pins, delays, the next reset's mode and
// the processor reset.
#include "shared-bindings/microcontroller/__init__.h"

#include "py/objfun.h"
#include "supervisor/filesystem.h"
#include "supervisor/port.h"
#include "supervisor/safe_mode.h"

// Publishes the pin records under their names in a constant dictionary and carries out resets. A
// reset into safe mode takes two steps in order: the mode is requested first, then the processor
// is reset. The request alone does not restart anything, and the reset flushes the filesystem
// before it stops the running program.
void common_hal_mcu_delay_us(uint32_t) {}

void common_hal_mcu_on_next_reset(mcu_runmode_t runmode) {
    // Other run modes are accepted without effect or error, and they do not cancel a safe-mode
    // request made earlier.
    if (runmode == RUNMODE_SAFE_MODE) safe_mode_on_next_reset(SAFE_MODE_PROGRAMMATIC);
}

void common_hal_mcu_reset(void) {
    // Has to come before the reset. The internal flash back end holds rewritten blocks in a log
    // until a commit puts them in place, and at start-up it drops a log that has no pending commit
    // record, so uncommitted writes would be lost.
    filesystem_flush();
    reset_cpu();
}

namespace {
// In the chip's order: port 0, then port 1.
const hv_rom_map_elem_t mcu_pin_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_P0_00), HV_ROM_PTR(&pin_P0_00)},
    {HV_ROM_QSTR(HV_QSTR_P0_01), HV_ROM_PTR(&pin_P0_01)},
    {HV_ROM_QSTR(HV_QSTR_P0_02), HV_ROM_PTR(&pin_P0_02)},
    {HV_ROM_QSTR(HV_QSTR_P0_03), HV_ROM_PTR(&pin_P0_03)},
    {HV_ROM_QSTR(HV_QSTR_P0_04), HV_ROM_PTR(&pin_P0_04)},
    {HV_ROM_QSTR(HV_QSTR_P0_05), HV_ROM_PTR(&pin_P0_05)},
    {HV_ROM_QSTR(HV_QSTR_P0_06), HV_ROM_PTR(&pin_P0_06)},
    {HV_ROM_QSTR(HV_QSTR_P0_07), HV_ROM_PTR(&pin_P0_07)},
    {HV_ROM_QSTR(HV_QSTR_P0_08), HV_ROM_PTR(&pin_P0_08)},
    {HV_ROM_QSTR(HV_QSTR_P0_09), HV_ROM_PTR(&pin_P0_09)},
    {HV_ROM_QSTR(HV_QSTR_P0_10), HV_ROM_PTR(&pin_P0_10)},
    {HV_ROM_QSTR(HV_QSTR_P0_11), HV_ROM_PTR(&pin_P0_11)},
    {HV_ROM_QSTR(HV_QSTR_P0_12), HV_ROM_PTR(&pin_P0_12)},
    {HV_ROM_QSTR(HV_QSTR_P0_13), HV_ROM_PTR(&pin_P0_13)},
    {HV_ROM_QSTR(HV_QSTR_P0_14), HV_ROM_PTR(&pin_P0_14)},
    {HV_ROM_QSTR(HV_QSTR_P0_15), HV_ROM_PTR(&pin_P0_15)},
    {HV_ROM_QSTR(HV_QSTR_P0_16), HV_ROM_PTR(&pin_P0_16)},
    {HV_ROM_QSTR(HV_QSTR_P0_17), HV_ROM_PTR(&pin_P0_17)},
    {HV_ROM_QSTR(HV_QSTR_P0_18), HV_ROM_PTR(&pin_P0_18)},
    {HV_ROM_QSTR(HV_QSTR_P0_19), HV_ROM_PTR(&pin_P0_19)},
    {HV_ROM_QSTR(HV_QSTR_P0_20), HV_ROM_PTR(&pin_P0_20)},
    {HV_ROM_QSTR(HV_QSTR_P0_21), HV_ROM_PTR(&pin_P0_21)},
    {HV_ROM_QSTR(HV_QSTR_P0_22), HV_ROM_PTR(&pin_P0_22)},
    {HV_ROM_QSTR(HV_QSTR_P0_23), HV_ROM_PTR(&pin_P0_23)},
    {HV_ROM_QSTR(HV_QSTR_P0_24), HV_ROM_PTR(&pin_P0_24)},
    {HV_ROM_QSTR(HV_QSTR_P0_25), HV_ROM_PTR(&pin_P0_25)},
    {HV_ROM_QSTR(HV_QSTR_P0_26), HV_ROM_PTR(&pin_P0_26)},
    {HV_ROM_QSTR(HV_QSTR_P0_27), HV_ROM_PTR(&pin_P0_27)},
    {HV_ROM_QSTR(HV_QSTR_P0_28), HV_ROM_PTR(&pin_P0_28)},
    {HV_ROM_QSTR(HV_QSTR_P0_29), HV_ROM_PTR(&pin_P0_29)},
    {HV_ROM_QSTR(HV_QSTR_P0_30), HV_ROM_PTR(&pin_P0_30)},
    {HV_ROM_QSTR(HV_QSTR_P0_31), HV_ROM_PTR(&pin_P0_31)},
    {HV_ROM_QSTR(HV_QSTR_P1_00), HV_ROM_PTR(&pin_P1_00)},
    {HV_ROM_QSTR(HV_QSTR_P1_01), HV_ROM_PTR(&pin_P1_01)},
    {HV_ROM_QSTR(HV_QSTR_P1_02), HV_ROM_PTR(&pin_P1_02)},
    {HV_ROM_QSTR(HV_QSTR_P1_03), HV_ROM_PTR(&pin_P1_03)},
    {HV_ROM_QSTR(HV_QSTR_P1_04), HV_ROM_PTR(&pin_P1_04)},
    {HV_ROM_QSTR(HV_QSTR_P1_05), HV_ROM_PTR(&pin_P1_05)},
    {HV_ROM_QSTR(HV_QSTR_P1_06), HV_ROM_PTR(&pin_P1_06)},
    {HV_ROM_QSTR(HV_QSTR_P1_07), HV_ROM_PTR(&pin_P1_07)},
    {HV_ROM_QSTR(HV_QSTR_P1_08), HV_ROM_PTR(&pin_P1_08)},
    {HV_ROM_QSTR(HV_QSTR_P1_09), HV_ROM_PTR(&pin_P1_09)},
    {HV_ROM_QSTR(HV_QSTR_P1_10), HV_ROM_PTR(&pin_P1_10)},
    {HV_ROM_QSTR(HV_QSTR_P1_11), HV_ROM_PTR(&pin_P1_11)},
    {HV_ROM_QSTR(HV_QSTR_P1_12), HV_ROM_PTR(&pin_P1_12)},
    {HV_ROM_QSTR(HV_QSTR_P1_13), HV_ROM_PTR(&pin_P1_13)},
    {HV_ROM_QSTR(HV_QSTR_P1_14), HV_ROM_PTR(&pin_P1_14)},
    {HV_ROM_QSTR(HV_QSTR_P1_15), HV_ROM_PTR(&pin_P1_15)},
};
}  // namespace
// Port 0 gives 32 rows and port 1 gives 16, so a missing or extra row stops the build. A
// duplicated row, or a name paired with the wrong record, still passes. A new pin needs its
// declaration in Pin.h, its definition in Pin.cpp, a row above and a new count here.
static_assert(HV_ARRAY_SIZE(mcu_pin_globals_table) == 48, "the chip has 48 pins");

// Built directly over the array, whose own name is not visible outside this source file.
HV_DEFINE_CONST_DICT(mcu_pin_globals, mcu_pin_globals_table);
