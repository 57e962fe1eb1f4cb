#include "sim/host/board_compiler.h"

#include <stdio.h>

#include "supervisor/port.h"
#include "sim/rtos/sim.h"
#include "tools/host_hal/host_hal.h"

// hvb-cross, which runs without the board, must check code against the same stack.
static_assert(HOST_HAL_BOARD_STACK_BYTES == SIM_MAIN_STACK_BYTES);

int run_with_board_compiler(const char *tool, int (*work)(void *arg), void *arg) {
    sim_board_options options;
    if (sim_board_init(options) != 0) {
        fprintf(stderr, "%s: cannot power up the board\n", tool);
        return 2;
    }
    port_heap_init();
    return run_with_compiler_thread(tool, SIM_MAIN_STACK_BYTES, work, arg);
}
