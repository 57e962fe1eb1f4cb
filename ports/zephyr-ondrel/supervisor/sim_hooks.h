// Hooks through which a host harness that runs the board's code once (`ondrel run`) takes part in the
// main cycle. Such a board differs from one on a desk in two ways: no USB host claims its drive, so Python
// code may write the drive, and it powers off once its first code run is over. On the board nothing
// provides the hooks: the defaults (sim_hooks.cpp) answer that no harness runs it and ignore the result.
#pragma once

// Asked before each code run: true when a harness runs this board once. The harness may wait here until
// its end of the console is attached, so that none of the run's output is lost.
bool port_host_run_once(void);
// How that code run ended: the execution routine's result code. The harness powers the board off here.
void port_host_program_done(int return_code);
