// The interpreter of one run. Each run gets a fresh one: a Python stack and a first heap area from the
// port allocator, a fresh interpreter state with sys.path "", "/", "/lib" and the internal drive as the
// whole mount table. After the run every object on its heap is gone (their finalisers run, hardware is
// reset) and the blocks go back to the port.
#pragma once

#include "py/obj.h"
#include "supervisor/safe_mode.h"

// Starts the interpreter. The sizes come from "/settings.toml" (ONDREL_PYSTACK_SIZE,
// ONDREL_HEAP_START_SIZE) outside safe mode, else the defaults; without memory for even the defaults the
// board restarts into safe mode SAFE_MODE_NO_HEAP.
void start_hv(safe_mode_t safe_mode);
// Ends the run: keeps the traceback text of `exception` (the run's uncaught exception or null;
// HV_OBJ_SENTINEL keeps the previous text), resets the hardware, unmounts what lives on the heap and
// stops the interpreter.
void cleanup_after_vm(hv_obj_t exception);
