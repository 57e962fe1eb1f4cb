/*
 * Turns note numbers and control values into frequencies through one exponential, where a control
 * step of 1 doubles the result; notes are first rescaled, twelve to the octave.
 */
#include "shared-bindings/synthio/pitch.h"

#include <math.h>

#include "py/argcheck.h"
#include "py/runtime.h"

namespace {

// Control value 7 is C8 (8372 Hz), the top octave of the note table.
hv_float_t voct_to_hz(double ctrl) { return (hv_float_t)(pow(2.0, ctrl - 7) * 8372.0); }

hv_obj_t midi_to_hz(hv_obj_t note_in) {
    hv_float_t note = hv_arg_validate_type_float(note_in, HV_QSTR_note);
    // Note 69 gives 2.75, hence about 440 Hz.
    hv_float_t ctrl = note / 12.0f - 3.0f;
    return hv_obj_new_float(voct_to_hz(ctrl));
}

hv_obj_t voct_to_hz_fun(hv_obj_t ctrl_in) {
    hv_float_t ctrl = hv_arg_validate_obj_float_range(ctrl_in, -11, 11, HV_QSTR_ctrl);
    return hv_obj_new_float(voct_to_hz(ctrl));
}

}  // namespace

HV_DEFINE_CONST_FUN_OBJ_1(synthio_midi_to_hz_obj, midi_to_hz);
HV_DEFINE_CONST_FUN_OBJ_1(synthio_voct_to_hz_obj, voct_to_hz_fun);
