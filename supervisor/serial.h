// The serial console as the interpreter sees it: where standard output ends.
#pragma once

#include <stddef.h>

#include "py/misc.h"

// Writes `length` bytes of `text` to the console as they are (no newline conversion).
void serial_write_substring(const char *text, size_t length);
// Prints a compressed message through the interpreter's standard output ("%S").
void serial_write_compressed(hv_rom_error_text_t compressed);
