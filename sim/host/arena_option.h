// The --arena option of the commands that power up a board: the bytes of RAM beneath the board's port
// allocator. The board has 350568; more models the same board for benchmarks sized for a desktop, less
// makes it run out of RAM for tests of what then happens.
#pragma once

#include <stddef.h>

// Reads the option's value into `bytes`; prints why and answers false when it is not a size in range.
bool parse_arena_option(const char *value, size_t *bytes);
