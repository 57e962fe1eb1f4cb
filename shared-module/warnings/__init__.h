// Reporting a warning according to the action warnings.simplefilter chose.
#pragma once

#include "py/obj.h"
#include "py/state.h"

// Ignores, raises or prints the warning `message` (a str) of the class `category` (derived from Warning).
void warnings_warn(hv_obj_t message, const hv_obj_type_t *category);
void warnings_set_action(warnings_action_t action);
