// Expanding compressed messages.
//
// A message record (compressed_string_t, py/misc.h) holds its expanded length L in byte 0 and then a bit
// stream, read most significant bit first, of canonical Huffman codes. A decoded symbol is a character, the
// value 1 (an 11-bit interned-string number follows; its text is output) or 0x80 + n (entry n of the word
// dictionary, whose bytes are decoded as symbols in turn). Decoding stops after L bytes. The code tables
// and the messages are generated together at build time (tools/makeqstrdata.py).
#pragma once

#include <stddef.h>

#include "py/misc.h"

// Bytes needed to expand `compressed`: L + 1 (the terminating NUL included).
size_t decompress_length(hv_rom_error_text_t compressed);
// Expands into `decompressed` (at least decompress_length bytes) and answers it, NUL-terminated.
char *decompress(hv_rom_error_text_t compressed, char *decompressed);
