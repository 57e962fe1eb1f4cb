// The base prefix of integer text ("0x", "0o", "0b"), shared by the integer parser and the compiler.
#pragma once

#include <stddef.h>

// Answers the number of prefix characters to skip (2 for an accepted prefix, else 0). A prefix is accepted
// when *base is 0 or the prefix's own base, and sets *base. Without a prefix, a requested base 0 becomes 1
// when the text starts with "0" (only zeros may follow) and 10 otherwise.
size_t hv_parse_num_base(const char *str, size_t len, int *base);
