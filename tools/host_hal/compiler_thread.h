// Host programs that run the board's compiler (`ondrel dis`, hvb-cross) run it as the board would: on a
// thread with the board's main-thread stack, a collected heap and a Python stack of the main cycle's sizes,
// taken through the core's interface (hv_hal_heap_area_alloc), so that what compiles here compiles on the
// board.
#pragma once

#include <stddef.h>

#include <string>

// Runs `work(arg)` that way on a thread whose stack check allows `stack_bytes`. Answers work's result, or 2
// with a message on standard error, prefixed by `tool`, when the thread or the heap cannot be set up.
int run_with_compiler_thread(const char *tool, size_t stack_bytes, int (*work)(void *arg), void *arg);

// Reads a whole host file; false (errno set) when it cannot be read.
bool read_host_file(const char *path, std::string &out);
