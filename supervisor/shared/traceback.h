// The printed form of the last run's uncaught exception, for supervisor.get_previous_traceback. It is
// kept in prev_traceback_string (supervisor/next_code.h), a block of the port allocator, so that it
// outlives the run's heap.
#pragma once

#include "py/obj.h"

// Replaces the kept text with the printed form of `exception`: none for null or the reload request, and
// none when the port allocator has no block for it.
void supervisor_keep_traceback(hv_obj_t exception);
