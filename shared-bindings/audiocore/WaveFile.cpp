// audiocore.WaveFile(file[, buffer]): `file` is a path (opened "rb") or a FAT file opened in binary mode;
// the optional `buffer` (8 to 1024 writable bytes) is split into the two load buffers.
#include "shared-bindings/audiocore/WaveFile.h"

#include "extmod/vfs_fat_file.h"
#include "py/argcheck.h"
#include "py/hal.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/audiocore/__init__.h"

namespace {

// Builds a wave source from a path or an open file and exposes it through the audio sample
// protocol. All argument checks run before the object is allocated, and the shared-module
// construct call then receives the file and the optional buffer. Deinit releases that side first
// and the reference to the caller's buffer last.
hv_obj_t wavefile_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_arg_check_num(n_args, n_kw, 1, 2, false);
    hv_obj_t file = args[0];
    if (hv_obj_is_str(file)) {
        hv_obj_t open_args[2] = {file, HV_OBJ_NEW_QSTR(HV_QSTR_rb)};
        file = hv_hal_open(2, open_args, nullptr);
    }
    // Covers both routes, the file just opened and the one passed in, so the construct call below
    // is only reached with a FAT file of the binary type.
    if (!hv_obj_is_type(file, &hv_type_vfs_fat_fileio)) {
        hv_raise_TypeError(HV_ERROR_TEXT("file must be a file opened in byte mode"));
    }
    // A null pointer with size 0 tells the construct call that the caller supplied no buffer.
    uint8_t *buffer = nullptr;
    size_t buffer_size = 0;
    if (n_args == 2) {
        hv_buffer_info_t info;
        hv_get_buffer_raise(args[1], &info, HV_BUFFER_WRITE);
        hv_arg_validate_length_range(info.len, 8, 1024, HV_QSTR_buffer);
        buffer = (uint8_t *)info.buf;
        buffer_size = info.len;
    }
    audioio_wavefile_obj_t *self = hv_obj_malloc(audioio_wavefile_obj_t, type);
    // Keeps the Python object behind the raw buffer pointer referenced, and is set before the
    // construct call so that the link already exists while that call runs.
    self->buffer_obj = n_args == 2 ? args[1] : HV_OBJ_NULL;
    common_hal_audioio_wavefile_construct(self, file, buffer, buffer_size);
    return HV_OBJ_FROM_PTR(self);
}

hv_obj_t wavefile_deinit(hv_obj_t self_in) {
    audioio_wavefile_obj_t *self = (audioio_wavefile_obj_t *)HV_OBJ_TO_PTR(self_in);
    common_hal_audioio_wavefile_deinit(self);
    self->buffer_obj = HV_OBJ_NULL;
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(wavefile_deinit_obj, wavefile_deinit);

hv_obj_t wavefile_exit(size_t, const hv_obj_t *args) { return wavefile_deinit(args[0]); }
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(wavefile_exit_obj, 4, 4, wavefile_exit);

const hv_rom_map_elem_t wavefile_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_deinit), HV_ROM_PTR(&wavefile_deinit_obj)},
    {HV_ROM_QSTR(HV_QSTR___exit__), HV_ROM_PTR(&wavefile_exit_obj)},
    AUDIOSAMPLE_FIELDS,
};
HV_DEFINE_CONST_DICT(wavefile_locals_dict, wavefile_locals_table);

const audiosample_p_t wavefile_proto = {
    HV_QSTR_protocol_audiosample, audioio_wavefile_reset_buffer, audioio_wavefile_get_buffer};

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(audioio_wavefile_type, HV_QSTR_WaveFile, TYPEFLAG_SPECIAL_ACCESSORS, make_new,
    wavefile_make_new, protocol, &wavefile_proto, locals_dict, &wavefile_locals_dict);
