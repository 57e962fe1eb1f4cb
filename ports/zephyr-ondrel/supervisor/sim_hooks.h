// Hooks through which a host harness that runs the board's code once (`ondrel run`) takes part in the
// main cycle. Such a board differs from one on a desk in two ways: no USB host claims its drive, so Python
// code may write the drive, and it powers off once its first code run is over. On the board no harness is
// installed: no harness runs it, and the result is ignored.
#pragma once

#include "supervisor/port.h"  // port_host_run_once, port_host_program_done

// What a harness does at the two hooks. It installs its record before the board powers up.
typedef struct port_host_harness_t {
    // Asked before each code run: true when the harness runs this board once. It may wait here until its
    // end of the console is attached, so that none of the run's output is lost.
    bool (*run_once)(void);
    // How that code run ended: the execution routine's result code. The harness powers the board off here.
    void (*program_done)(int return_code);
    // The firmware looked for a console byte and none was there (it is waiting for input, or is about to);
    // null: nothing to do. A harness whose input has ended answers with CTRL-D here, so every read after
    // the end finds one.
    void (*console_empty)(void);
} port_host_harness_t;

// Tells the harness, if one is installed, that the console had no byte when the firmware looked.
void port_host_console_empty(void);

// The installed harness; null on the board.
extern const port_host_harness_t *port_host_harness;
