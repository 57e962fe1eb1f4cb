// The run status that the status bar shows: the name of what runs now (a file, or "REPL"), else how the
// last run ended. The main cycle records both here as its runs start and end.
#pragma once

#include "shared/runtime/pyexec.h"

// The last run's result: each run of a file stores its result here. Its exception is cleared once the
// run's heap is gone, so the exception's line and type are shown only until then.
extern pyexec_result_t _exec_result;
// What runs now: a file's name or "REPL"; null between runs.
extern const char *_current_executing_filename;

// Prints the run status on the console: the file (or "REPL") running, else "<line>@<file> <type>" after
// an uncaught exception, else "Done".
void supervisor_execution_status(void);
