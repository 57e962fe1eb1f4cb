// Slices of buffer arguments, as the bus methods take them: start and end in elements of the buffer's
// type code (byte counts are elements times the element size).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/argcheck.h"
#include "py/obj.h"

// Bounds `*start` and `end` to a buffer of `*length` elements and answers the slice's length in `*length`:
// a negative end counts from the end and an end beyond the length is clipped to it; a negative start counts
// from the end and is then at least 0; the length is end - start, or 0 when end < start.
void normalize_buffer_bounds(int32_t *start, int32_t end, size_t *length);

// The byte range of buffer[start:end] of the object `buffer` (which must offer `flags` access): `bufinfo`
// gets the slice's first byte and its length in bytes.
void buffer_slice_get(hv_obj_t buffer, int32_t start, int32_t end, hv_uint_t flags, hv_buffer_info_t *bufinfo);

// The argument entries of a sliced buffer and of a pair of them, as the bus methods take them (keep the
// entries in this order: the values are read by position):
//   buffer, *, start=0, end=sys.maxsize
//   out_buffer, in_buffer, *, out_start=0, out_end=sys.maxsize, in_start=0, in_end=sys.maxsize
#define BUFFER_SLICE_ARGS \
    {HV_QSTR_buffer, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}}, \
        {HV_QSTR_start, HV_ARG_KW_ONLY | HV_ARG_INT, {.u_int = 0}}, { \
        HV_QSTR_end, HV_ARG_KW_ONLY | HV_ARG_INT, { .u_int = INT32_MAX } \
    }
#define BUFFER_SLICE_PAIR_ARGS \
    {HV_QSTR_out_buffer, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}}, \
        {HV_QSTR_in_buffer, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}}, \
        {HV_QSTR_out_start, HV_ARG_KW_ONLY | HV_ARG_INT, {.u_int = 0}}, \
        {HV_QSTR_out_end, HV_ARG_KW_ONLY | HV_ARG_INT, {.u_int = INT32_MAX}}, \
        {HV_QSTR_in_start, HV_ARG_KW_ONLY | HV_ARG_INT, {.u_int = 0}}, { \
        HV_QSTR_in_end, HV_ARG_KW_ONLY | HV_ARG_INT, { .u_int = INT32_MAX } \
    }
inline constexpr size_t BUFFER_SLICE_ARG_COUNT = 3;
inline constexpr size_t BUFFER_SLICE_PAIR_ARG_COUNT = 6;

// The slice of the parsed values of BUFFER_SLICE_ARGS, at `vals`.
void buffer_slice_from_args(const union hv_arg_val_t *vals, hv_uint_t flags, hv_buffer_info_t *bufinfo);
// The two slices (read and written) of the parsed values of BUFFER_SLICE_PAIR_ARGS, at `vals`.
void buffer_slice_pair_from_args(const union hv_arg_val_t *vals, hv_buffer_info_t *out, hv_buffer_info_t *in);
