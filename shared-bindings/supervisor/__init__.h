// The supervisor module's types and its two single objects.
#pragma once

#include "py/obj.h"

extern const hv_obj_type_t supervisor_run_reason_type;
extern const hv_obj_type_t supervisor_runtime_type;
extern const hv_obj_type_t supervisor_status_bar_type;
extern const hv_obj_base_t supervisor_runtime_obj;

// The RunReason member for the current run reason.
hv_obj_t supervisor_run_reason_obj(void);
