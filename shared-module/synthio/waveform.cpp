/*
 * Checks a Python object as a waveform and returns a view that points into the object's own
 * buffer, without copying.
 */
#include "shared-module/synthio/waveform.h"

#include "py/argcheck.h"
#include "py/runtime.h"

synthio_waveform_t synthio_waveform_parse(hv_obj_t obj) {
    synthio_waveform_t w = {nullptr, 0};
    if (obj == hv_const_none) {
        return w;
    }
    hv_buffer_info_t info;
    hv_get_buffer_raise(obj, &info, HV_BUFFER_READ);
    if (info.typecode != 'h') {
        hv_raise_ValueError_varg(HV_ERROR_TEXT("%q must be array of type 'h'"), HV_QSTR_waveform);
    }
    // info.len is in bytes, so 512 bytes make 256 samples; fewer than two samples are refused.
    w.len = (uint32_t)hv_arg_validate_length_range(info.len / 2, 2, SYNTHIO_WAVEFORM_MAX_LENGTH, HV_QSTR_waveform);
    w.buf = (const int16_t *)info.buf;
    return w;
}
