// synthio.Synthesizer and synthio.EnvelopeState: the Python types, and the audio protocol of the engine's
// sources.
#pragma once

#include "shared-module/synthio/Synthesizer.h"

extern const hv_obj_type_t synthio_envelope_state_type;
