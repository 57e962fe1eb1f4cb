/*
 * Turns the option's text into a byte count within fixed bounds, leaving the result untouched on
 * failure.
 */
#include "sim/host/arena_option.h"

#include <stdio.h>
#include <stdlib.h>

namespace {
constexpr unsigned long smallest_arena = 8192;
constexpr unsigned long largest_arena = 256ul * 1024 * 1024;
}  // namespace

bool parse_arena_option(const char *value, size_t *bytes) {
    char *end = nullptr;
    unsigned long n = strtoul(value, &end, 0);
    // Trailing text such as "64k" is refused; an overflowing number becomes ULONG_MAX and fails
    // the upper bound.
    if (end == value || *end != '\0' || n < smallest_arena || n > largest_arena) {
        fprintf(stderr, "ondrel: --arena takes a size from %lu to %lu bytes\n", smallest_arena, largest_arena);
        return false;
    }
    *bytes = n;
    return true;
}
