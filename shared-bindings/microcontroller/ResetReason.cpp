// microcontroller.ResetReason: POWER_ON ... RESCUE_DEBUG, numbered as mcu_reset_reason_t.
#include "shared-bindings/microcontroller/ResetReason.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objfun.h"

namespace {
// Holds the reset reasons as constant enum objects and converts the C value into the matching one.
// Processor.reset_reason calls mcu_reset_reason_to_obj, which searches through the type, and the
// type leads to the members by its locals table. Printing is left to the shared enum helper, which
// is told the module name.
void reset_reason_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    ondrel_enum_obj_print_helper(HV_QSTR_microcontroller, print, self_in, kind);
}

// In value order.
const ondrel_enum_obj_t reset_reason_members[] = {
    {{&mcu_reset_reason_type}, RESET_REASON_POWER_ON, HV_QSTR_POWER_ON},
    {{&mcu_reset_reason_type}, RESET_REASON_BROWNOUT, HV_QSTR_BROWNOUT},
    {{&mcu_reset_reason_type}, RESET_REASON_SOFTWARE, HV_QSTR_SOFTWARE},
    {{&mcu_reset_reason_type}, RESET_REASON_DEEP_SLEEP_ALARM, HV_QSTR_DEEP_SLEEP_ALARM},
    {{&mcu_reset_reason_type}, RESET_REASON_RESET_PIN, HV_QSTR_RESET_PIN},
    {{&mcu_reset_reason_type}, RESET_REASON_WATCHDOG, HV_QSTR_WATCHDOG},
    {{&mcu_reset_reason_type}, RESET_REASON_UNKNOWN, HV_QSTR_UNKNOWN},
    {{&mcu_reset_reason_type}, RESET_REASON_RESCUE_DEBUG, HV_QSTR_RESCUE_DEBUG},
};

// The entries refer to members by position, so the array order and the indexes must change
// together. Index 4 is RESET_PIN now; a member inserted before it would move RESET_PIN to 5 and
// leave this name on the wrong object.
const hv_rom_map_elem_t reset_reason_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_POWER_ON), HV_ROM_PTR(&reset_reason_members[0])},
    {HV_ROM_QSTR(HV_QSTR_BROWNOUT), HV_ROM_PTR(&reset_reason_members[1])},
    {HV_ROM_QSTR(HV_QSTR_SOFTWARE), HV_ROM_PTR(&reset_reason_members[2])},
    {HV_ROM_QSTR(HV_QSTR_DEEP_SLEEP_ALARM), HV_ROM_PTR(&reset_reason_members[3])},
    {HV_ROM_QSTR(HV_QSTR_RESET_PIN), HV_ROM_PTR(&reset_reason_members[4])},
    {HV_ROM_QSTR(HV_QSTR_WATCHDOG), HV_ROM_PTR(&reset_reason_members[5])},
    {HV_ROM_QSTR(HV_QSTR_UNKNOWN), HV_ROM_PTR(&reset_reason_members[6])},
    {HV_ROM_QSTR(HV_QSTR_RESCUE_DEBUG), HV_ROM_PTR(&reset_reason_members[7])},
};
HV_DEFINE_CONST_DICT(reset_reason_locals_dict, reset_reason_locals_table);
}  // namespace

hv_obj_t mcu_reset_reason_to_obj(mcu_reset_reason_t reason) {
    // The member array is private to this file, so the search can reach it only through the type's
    // locals table. A reason missing from that table cannot be found.
    return ondrel_enum_find(&mcu_reset_reason_type, (int)reason);
}

HV_DEFINE_CONST_OBJ_TYPE(
    mcu_reset_reason_type, HV_QSTR_ResetReason, 0, print, reset_reason_print, locals_dict, &reset_reason_locals_dict);
