// Slices of buffer arguments in elements of the buffer's type code.
#include "shared-bindings/busio/buffer_bounds.h"

#include "py/binary.h"

void normalize_buffer_bounds(int32_t *start, int32_t end, size_t *length) {
    int32_t len = (int32_t)*length;
    if (end < 0) {
        end += len;
    } else if (end > len) {
        end = len;
    }
    if (*start < 0) {
        *start += len;
        if (*start < 0) *start = 0;
    }
    *length = end < *start ? 0 : (size_t)(end - *start);
}

void buffer_slice_get(hv_obj_t buffer, int32_t start, int32_t end, hv_uint_t flags, hv_buffer_info_t *bufinfo) {
    hv_get_buffer_raise(buffer, bufinfo, flags);
    size_t stride = hv_binary_get_size('@', (char)bufinfo->typecode, nullptr);
    size_t length = bufinfo->len / stride;
    normalize_buffer_bounds(&start, end, &length);
    bufinfo->buf = (uint8_t *)bufinfo->buf + (size_t)start * stride;
    bufinfo->len = length * stride;
}

void buffer_slice_from_args(const hv_arg_val_t *vals, hv_uint_t flags, hv_buffer_info_t *bufinfo) {
    buffer_slice_get(vals[0].u_obj, vals[1].u_int, vals[2].u_int, flags, bufinfo);
}

void buffer_slice_pair_from_args(const hv_arg_val_t *vals, hv_buffer_info_t *out, hv_buffer_info_t *in) {
    buffer_slice_get(vals[0].u_obj, vals[2].u_int, vals[3].u_int, HV_BUFFER_READ, out);
    buffer_slice_get(vals[1].u_obj, vals[4].u_int, vals[5].u_int, HV_BUFFER_WRITE, in);
}
