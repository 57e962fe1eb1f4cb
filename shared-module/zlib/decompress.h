// Inflating zlib, gzip and raw deflate streams held in memory.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

// The bytes the stream in `data` (`len` bytes) inflates to, as a bytearray owning its heap buffer. The
// header follows `wbits`: 16 or more a gzip header, negative none (raw deflate), otherwise a zlib header.
// Bytes after the end of the stream are ignored. Raises ValueError whose argument is the inflater's negative
// code for a bad header, corrupt data, a checksum mismatch or a truncated stream, and MemoryError when the
// output or the inflater's state does not fit in the heap.
hv_obj_t shared_module_zlib_decompress(const uint8_t *data, size_t len, hv_int_t wbits);
