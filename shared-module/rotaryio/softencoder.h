// The four-state quadrature decoder of the rotary encoder, stepped from interrupt context, and the
// position and divisor that Python code reads and sets.
#pragma once

#include <stdint.h>

#include "common-hal/rotaryio/IncrementalEncoder.h"

// Steps the decoder to `new_state` (A << 1 | B): adds the transition's value to the partial count, and
// counts a position once the partial count reaches the divisor either way.
void shared_module_softencoder_state_update(rotaryio_incrementalencoder_obj_t *self, uint8_t new_state);
