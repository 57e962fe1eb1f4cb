// Defaults of the host-harness hooks (see sim_hooks.h): no harness runs the board.
#include "ports/zephyr-ondrel/supervisor/sim_hooks.h"

__attribute__((weak)) bool port_host_run_once(void) {
    return false;
}

__attribute__((weak)) void port_host_program_done(int return_code) {
    (void)return_code;
}
