// audiocore.RawSample(buffer, *, channel_count=1, sample_rate=8000, single_buffer=True): the buffer's element
// type decides the sample format.
#include "shared-bindings/audiocore/RawSample.h"

#include "py/argcheck.h"
#include "py/binary.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/audiocore/__init__.h"

namespace {

// Lets Python play samples it already holds in memory. The constructor takes width and signedness
// from the buffer's typecode, checks the length when two buffers are wanted, and passes pointer,
// length and format to the shared-module object. Players then fetch audio through the functions in
// rawsample_proto, while Python sees only deinit, the context manager methods and the shared
// properties.
hv_obj_t rawsample_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    enum { ARG_buffer, ARG_channel_count, ARG_sample_rate, ARG_single_buffer };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_buffer, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_channel_count, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 1}},
        {HV_QSTR_sample_rate, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 8000}},
        {HV_QSTR_single_buffer, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = true}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    hv_buffer_info_t info;
    hv_get_buffer_raise(args[ARG_buffer].u_obj, &info, HV_BUFFER_READ);
    uint8_t bytes_per_sample = 1;
    bool samples_signed = false;
    // A bytearray and an array of 'B' keep the defaults set above, one unsigned byte per sample;
    // the other accepted types change only what differs from that.
    switch (info.typecode) {
        case BYTEARRAY_TYPECODE:
        case 'B':
            break;
        case 'b':
            samples_signed = true;
            break;
        case 'H':
            bytes_per_sample = 2;
            break;
        case 'h':
            bytes_per_sample = 2;
            samples_signed = true;
            break;
        default:
            hv_raise_ValueError_varg(
                HV_ERROR_TEXT("%q must be a bytearray or array of type 'h', 'H', 'b', or 'B'"), HV_QSTR_buffer);
    }
    uint8_t channel_count = (uint8_t)args[ARG_channel_count].u_int;
    bool single_buffer = args[ARG_single_buffer].u_bool;
    if (!single_buffer) {
        // The bytes of two frames, one for each half, so that both halves hold whole frames. For
        // 16-bit stereo this is 2 * 2 * 2 = 8: a buffer of 64 bytes passes and one of 60 is
        // refused. The zero test must come first, because a remainder by zero is undefined.
        size_t pair = 2u * bytes_per_sample * channel_count;
        if (pair == 0 || info.len % pair != 0) {
            hv_raise_ValueError_varg(
                HV_ERROR_TEXT("Length of %q must be an even multiple of channel_count * type_size"), HV_QSTR_buffer);
        }
    }
    audioio_rawsample_obj_t *self = hv_obj_malloc(audioio_rawsample_obj_t, type);
    common_hal_audioio_rawsample_construct(self, (uint8_t *)info.buf, (uint32_t)info.len, bytes_per_sample,
        samples_signed, channel_count, (uint32_t)args[ARG_sample_rate].u_int, single_buffer);
    // info.buf points into memory owned by this object, so the sample keeps a reference to it for
    // as long as it may be played.
    self->buffer_obj = args[ARG_buffer].u_obj;
    return HV_OBJ_FROM_PTR(self);
}

hv_obj_t rawsample_deinit(hv_obj_t self_in) {
    audioio_rawsample_obj_t *self = (audioio_rawsample_obj_t *)HV_OBJ_TO_PTR(self_in);
    common_hal_audioio_rawsample_deinit(self);
    // Dropped only after the shared-module deinit; from here on the sample no longer keeps the
    // caller's buffer alive.
    self->buffer_obj = HV_OBJ_NULL;
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(rawsample_deinit_obj, rawsample_deinit);

hv_obj_t rawsample_exit(size_t, const hv_obj_t *args) { return rawsample_deinit(args[0]); }
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(rawsample_exit_obj, 4, 4, rawsample_exit);

const hv_rom_map_elem_t rawsample_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_deinit), HV_ROM_PTR(&rawsample_deinit_obj)},
    {HV_ROM_QSTR(HV_QSTR___exit__), HV_ROM_PTR(&rawsample_exit_obj)},
    AUDIOSAMPLE_FIELDS,
};
HV_DEFINE_CONST_DICT(rawsample_locals_dict, rawsample_locals_table);

const audiosample_p_t rawsample_proto = {
    HV_QSTR_protocol_audiosample, audioio_rawsample_reset_buffer, audioio_rawsample_get_buffer};

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(audioio_rawsample_type, HV_QSTR_RawSample, TYPEFLAG_SPECIAL_ACCESSORS, make_new,
    rawsample_make_new, protocol, &rawsample_proto, locals_dict, &rawsample_locals_dict);
