// Defaults of the host-harness hooks (see sim_hooks.h): no harness runs the board.
#include "ports/zephyr-ondrel/supervisor/sim_hooks.h"

const port_host_harness_t *port_host_harness = nullptr;

bool port_host_run_once(void) { return port_host_harness != nullptr && port_host_harness->run_once(); }

void port_host_program_done(int return_code) {
    if (port_host_harness != nullptr) port_host_harness->program_done(return_code);
}

void port_host_console_input_wanted(void) {
    if (port_host_harness != nullptr && port_host_harness->console_input_wanted != nullptr) {
        port_host_harness->console_input_wanted();
    }
}
