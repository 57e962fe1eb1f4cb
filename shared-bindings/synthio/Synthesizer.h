// synthio.Synthesizer and synthio.EnvelopeState: the Python types, and the audio protocol of the engine's
// sources.
#pragma once

#include "py/objfun.h"
#include "shared-module/synthio/Synthesizer.h"

extern const hv_obj_type_t synthio_envelope_state_type;

// What Synthesizer and MidiTrack share, both records starting with the engine: the engine of a live object
// (the deinitialised-object error after deinit), and deinit and __exit__.
synthio_synth_t *synthio_synth_checked(hv_obj_t self_in);
extern const hv_obj_fun_builtin_fixed_t synthio_synth_deinit_obj;
extern const hv_obj_fun_builtin_var_t synthio_synth_exit_obj;
