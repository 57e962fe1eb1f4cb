// The core's outward interface on the host, for programs that run the interpreter without the board: the
// host compiler (hvb-cross), the compiler's fuzz target and the core's unit tests. Console output goes to
// standard output, input comes from standard input, heap areas from the host's allocator within a budget,
// files are the host's own (read-only: open raises OSError).
#pragma once

#include <stddef.h>
#include <stdint.h>

// The budget of bytes hv_hal_heap_area_alloc may hand out at once (default 16 MiB).
void host_hal_set_heap_budget(size_t bytes);
// Replaces the entropy source (null: the host's own random bytes).
void host_hal_set_entropy(bool (*source)(uint8_t *buf, size_t len));
// Replaces the console writer (null: standard output).
void host_hal_set_stdout(void (*write)(const char *str, size_t len));
// Work for the check point (null: none), such as a test's budget of check points.
void host_hal_set_check_point(void (*work)(void));
// The board's main-thread stack, for tools that compile as the board would.
constexpr size_t HOST_HAL_BOARD_STACK_BYTES =
#if defined(ONDREL_SANITIZE)
    4 *
#endif
    32768;
