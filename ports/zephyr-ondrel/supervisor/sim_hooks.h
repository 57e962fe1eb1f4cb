// Hooks through which a host harness that runs the board's code once (`ondrel run`) takes part in the
// main cycle. Such a board differs from one on a desk in two ways: no USB host claims its drive, so Python
// code may write the drive, and it powers off once its first code run is over. On the board nothing
// provides the hooks: the defaults (sim_hooks.cpp) answer that no harness runs it and ignore the result.
#pragma once

#include "supervisor/port.h"  // port_host_run_once, port_host_program_done
