// The bridge from a Python Envelope (a named tuple of times and levels) to its fixed-point definition.
#pragma once

#include "py/obj.h"
#include "shared-module/synthio/envelope_step.h"

// The Envelope named-tuple type, and the number of its fields.
extern const hv_obj_type_t synthio_envelope_type_obj;
inline constexpr size_t SYNTHIO_ENVELOPE_FIELDS = 5;

// The definition of `envelope` (None or an Envelope; anything else: TypeError naming "envelope") at
// `sample_rate`.
void synthio_envelope_definition_set(synthio_envelope_definition_t *def, hv_obj_t envelope, uint32_t sample_rate);
