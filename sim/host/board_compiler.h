// Host tools that run the board's compiler (`ondrel dis`, hvb-cross) run it as the board would.
#pragma once

#include <string>

// Runs `work(arg)` with the board powered up (its RAM arena and port allocator), a collected heap and a
// Python stack made from port allocations as the main cycle makes them, on a thread with the board's
// main-thread stack, so that what compiles here compiles on the board. Answers work's result, or 2 with a
// message on standard error, prefixed by `tool`, when the board cannot be set up.
int run_with_board_compiler(const char *tool, int (*work)(void *arg), void *arg);

// Reads a whole host file; false (errno set) when it cannot be read.
bool read_host_file(const char *path, std::string &out);
