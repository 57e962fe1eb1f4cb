// `ondrel dis` runs the board's compiler on the powered-up board (its RAM arena and port allocator).
#pragma once

#include "tools/host_hal/compiler_thread.h"

// Powers the board up and runs `work(arg)` on the compiler thread with the board's main-thread stack.
// Answers work's result, or 2 with a message on standard error, prefixed by `tool`.
int run_with_board_compiler(const char *tool, int (*work)(void *arg), void *arg);
