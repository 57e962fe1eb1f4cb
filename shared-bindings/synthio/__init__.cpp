// The synthio module: the block inputs and the waveform checks its types share.
#include "shared-bindings/synthio/__init__.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/synthio/LFO.h"
#include "shared-bindings/synthio/Math.h"
#include "shared-bindings/synthio/Biquad.h"
#include "shared-bindings/synthio/MidiTrack.h"
#include "shared-bindings/synthio/Synthesizer.h"
#include "shared-bindings/synthio/pitch.h"
#include "shared-module/synthio/Envelope.h"
#include "shared-module/synthio/Note.h"

namespace {
// The limit counts samples, not bytes, so the largest waveform is 32768 bytes. Python sees the
// same constant as waveform_max_length, which keeps the published limit and the check in step.
constexpr uint32_t WAVEFORM_MAX_LENGTH = 16384;
}

// The outputs are written only once every check has passed, so a raised error or None leaves the
// caller's values alone. The pointer refers to the object's own buffer, not a copy, so the caller
// must keep that object alive while it uses the samples.
bool synthio_parse_waveform(hv_obj_t obj, const int16_t **samples, uint32_t *length) {
    if (obj == hv_const_none) return false;
    hv_buffer_info_t info;
    hv_get_buffer_raise(obj, &info, HV_BUFFER_READ);
    // The type comes before the length, because the division below assumes 16-bit items.
    if (info.typecode != 'h') hv_raise_ValueError_varg(HV_ERROR_TEXT("%q must be array of type 'h'"), HV_QSTR_waveform);
    // The buffer length is in bytes: 4 bytes make 2 samples, the shortest waveform accepted, while
    // 2 bytes make 1 and are refused.
    size_t n = info.len / 2;
    hv_arg_validate_length_range(n, 2, WAVEFORM_MAX_LENGTH, HV_QSTR_waveform);
    *samples = (const int16_t *)info.buf;
    *length = (uint32_t)n;
    return true;
}

namespace {
const hv_rom_map_elem_t synthio_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_synthio)},
    {HV_ROM_QSTR(HV_QSTR_LFO), HV_ROM_PTR(&synthio_lfo_type)},
    {HV_ROM_QSTR(HV_QSTR_Math), HV_ROM_PTR(&synthio_math_type)},
    {HV_ROM_QSTR(HV_QSTR_MathOperation), HV_ROM_PTR(&synthio_math_operation_type)},
    {HV_ROM_QSTR(HV_QSTR_waveform_max_length), HV_ROM_INT(WAVEFORM_MAX_LENGTH)},
    {HV_ROM_QSTR(HV_QSTR_Biquad), HV_ROM_PTR(&synthio_biquad_type_obj)},
    {HV_ROM_QSTR(HV_QSTR_FilterMode), HV_ROM_PTR(&synthio_filter_mode_type)},
    {HV_ROM_QSTR(HV_QSTR_MidiTrack), HV_ROM_PTR(&synthio_miditrack_type)},
    {HV_ROM_QSTR(HV_QSTR_Note), HV_ROM_PTR(&synthio_note_type)},
    {HV_ROM_QSTR(HV_QSTR_EnvelopeState), HV_ROM_PTR(&synthio_envelope_state_type)},
    {HV_ROM_QSTR(HV_QSTR_Synthesizer), HV_ROM_PTR(&synthio_synthesizer_type)},
    {HV_ROM_QSTR(HV_QSTR_from_file), HV_ROM_PTR(&synthio_from_file_obj)},
    {HV_ROM_QSTR(HV_QSTR_Envelope), HV_ROM_PTR(&synthio_envelope_type_obj)},
    {HV_ROM_QSTR(HV_QSTR_midi_to_hz), HV_ROM_PTR(&synthio_midi_to_hz_obj)},
    {HV_ROM_QSTR(HV_QSTR_voct_to_hz), HV_ROM_PTR(&synthio_voct_to_hz_obj)},
};
HV_DEFINE_CONST_DICT(synthio_module_globals, synthio_module_globals_table);
}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_synthio, synthio_module_globals);
HV_REGISTER_MODULE(synthio, hv_module_synthio);
