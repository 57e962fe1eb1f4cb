// Slices of buffer arguments, as the bus methods take them: start and end in elements of the buffer's
// type code (byte counts are elements times the element size).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

// Bounds `*start` and `end` to a buffer of `*length` elements and answers the slice's length in `*length`:
// a negative end counts from the end and an end beyond the length is clipped to it; a negative start counts
// from the end and is then at least 0; the length is end - start, or 0 when end < start.
void normalize_buffer_bounds(int32_t *start, int32_t end, size_t *length);

// The byte range of buffer[start:end] of the object `buffer` (which must offer `flags` access): `bufinfo`
// gets the slice's first byte and its length in bytes.
void buffer_slice_get(hv_obj_t buffer, int32_t start, int32_t end, hv_uint_t flags, hv_buffer_info_t *bufinfo);
