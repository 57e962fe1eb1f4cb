// synthio.MidiTrack(buffer, tempo, *, sample_rate=11025, waveform=None, envelope=None) plays the events of
// one MIDI track (the bytes after an "MTrk" header; the buffer is referenced, not copied) at `tempo` ticks
// per second. synthio.from_file(file, ...) reads a format-0 standard MIDI file's one track into a MidiTrack.
#include "shared-bindings/synthio/MidiTrack.h"

#include "extmod/vfs_fat_file.h"
#include "py/argcheck.h"
#include "py/hv_errno.h"
#include "py/misc.h"
#include "py/runtime.h"
#include "shared-bindings/audiocore/__init__.h"
#include "shared-bindings/synthio/Synthesizer.h"

namespace {

// Gives the track record behind self, or raises when the engine has been deinitialized. The tempo
// and error_location accessors all go through it, so none of them reads the state of a closed
// track.
synthio_miditrack_obj_t *checked(hv_obj_t self_in) {
    // synthio_synth_checked reads the same address as a synthio_synth_t, so the cast below holds
    // only while `synth` is the first member. Moving it stops the build here.
    static_assert(offsetof(synthio_miditrack_obj_t, synth) == 0, "the record starts with the engine");
    return (synthio_miditrack_obj_t *)synthio_synth_checked(self_in);
}

// The constructor and from_file both end here. `track_obj` is the object that owns the bytes at
// `data`; from_file has no such object and passes HV_OBJ_NULL, then fills the field in itself.
hv_obj_t new_track(hv_obj_t track_obj, const uint8_t *data, size_t len, hv_int_t tempo, hv_int_t sample_rate,
    hv_obj_t waveform, hv_obj_t envelope) {
    synthio_miditrack_obj_t *self = hv_obj_malloc(synthio_miditrack_obj_t, &synthio_miditrack_type);
    common_hal_synthio_miditrack_construct(
        self, track_obj, data, len, (uint32_t)tempo, (uint32_t)sample_rate, waveform, envelope);
    return HV_OBJ_FROM_PTR(self);
}

hv_obj_t miditrack_make_new(const hv_obj_type_t *, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    enum { ARG_buffer, ARG_tempo, ARG_sample_rate, ARG_waveform, ARG_envelope };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_buffer, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_tempo, HV_ARG_INT | HV_ARG_REQUIRED, {.u_int = 0}},
        {HV_QSTR_sample_rate, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 11025}},
        {HV_QSTR_waveform, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_envelope, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    hv_buffer_info_t info;
    // Raises for an object that cannot be read as a buffer, before any track is allocated.
    hv_get_buffer_raise(args[ARG_buffer].u_obj, &info, HV_BUFFER_READ);
    // The buffer object goes along with its bytes because the track keeps reading them in place:
    // the object has to stay alive as long as the track does.
    return new_track(args[ARG_buffer].u_obj, (const uint8_t *)info.buf, info.len, args[ARG_tempo].u_int,
        args[ARG_sample_rate].u_int, args[ARG_waveform].u_obj, args[ARG_envelope].u_obj);
}

// Built as an unsigned int to match the uint32_t the tempo is passed on as; through a signed
// 32-bit value 3000000000 would come out negative.
hv_obj_t get_tempo(hv_obj_t self_in) { return hv_obj_new_int_from_uint(checked(self_in)->reader.tempo); }
HV_DEFINE_CONST_FUN_OBJ_1(get_tempo_obj, get_tempo);
hv_obj_t set_tempo(hv_obj_t self_in, hv_obj_t value) {
    synthio_miditrack_obj_t *self = checked(self_in);
    // Tempo is a rate in ticks per second, so 1 is the least value let through; 0 or less raises
    // and the track keeps its old tempo.
    hv_int_t tempo = hv_arg_validate_int_min(hv_obj_get_int(value), 1, HV_QSTR_tempo);
    common_hal_synthio_miditrack_set_tempo(self, (uint32_t)tempo);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_tempo_obj, set_tempo);
const hv_obj_property_t tempo_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_tempo_obj), HV_ROM_PTR(&set_tempo_obj), hv_const_none}};

// A negative location stands for "no error" and becomes None. Location 0 is a real position, which
// is why the test is for less than zero and not for zero.
hv_obj_t get_error_location(hv_obj_t self_in) {
    synthio_miditrack_obj_t *self = checked(self_in);
    return self->reader.error_location < 0 ? hv_const_none : hv_obj_new_int(self->reader.error_location);
}
HV_DEFINE_CONST_FUN_OBJ_1(get_error_location_obj, get_error_location);
// The two None entries leave the property without a setter and a deleter, so Python can only read
// it.
const hv_obj_property_t error_location_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_error_location_obj), hv_const_none, hv_const_none}};

// deinit and __exit__ are the function objects defined in Synthesizer.cpp. They work here because
// they treat self as the engine at the start of the record.
const hv_rom_map_elem_t miditrack_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_tempo), HV_ROM_PTR(&tempo_obj)},
    {HV_ROM_QSTR(HV_QSTR_error_location), HV_ROM_PTR(&error_location_obj)},
    {HV_ROM_QSTR(HV_QSTR_deinit), HV_ROM_PTR(&synthio_synth_deinit_obj)},
    {HV_ROM_QSTR(HV_QSTR___exit__), HV_ROM_PTR(&synthio_synth_exit_obj)},
    AUDIOSAMPLE_FIELDS,
};
HV_DEFINE_CONST_DICT(miditrack_locals_dict, miditrack_locals_table);

const audiosample_p_t miditrack_proto = {
    HV_QSTR_protocol_audiosample, synthio_miditrack_reset_buffer, synthio_miditrack_get_buffer};

// ---- from_file ----

[[noreturn]] void invalid_file() { hv_raise_ValueError_varg(HV_ERROR_TEXT("Invalid %q"), HV_QSTR_file); }

// Reads exactly `n` bytes: a read error raises OSError 5, a short read the invalid-file error.
void read_exactly(FIL *fp, void *buf, UINT n) {
    UINT got = 0;
    if (f_read(fp, buf, n, &got) != FR_OK) {
        hv_raise_OSError(HV_EIO);
    }
    // FatFs reports the end of the file as success with a smaller count, so a truncated file shows
    // up only in this comparison.
    if (got != n) {
        invalid_file();
    }
}

// Reads the file header, the chunk header and the track data in that order, each read going on
// from where the last one stopped. The data is copied to the heap, so the returned track does not
// need the file any more.
hv_obj_t synthio_from_file(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_file, ARG_sample_rate, ARG_waveform, ARG_envelope };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_file, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_sample_rate, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 11025}},
        {HV_QSTR_waveform, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_envelope, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args, pos_args, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    hv_obj_t file = args[ARG_file].u_obj;
    // This test has to come before the cast below, which would otherwise read some other object's
    // memory as a FatFs file.
    if (!hv_obj_is_type(file, &hv_type_vfs_fat_fileio)) {
        hv_raise_TypeError(HV_ERROR_TEXT("file must be a file opened in byte mode"));
    }
    FIL *fp = &((pyb_file_obj_t *)HV_OBJ_TO_PTR(file))->fp;
    // Rewinds first, so a file that was already partly read gives the same result. The caller's
    // position is not restored afterwards.
    if (f_lseek(fp, 0) != FR_OK) {
        hv_raise_OSError(HV_EIO);
    }
    uint8_t header[SYNTHIO_MIDI_HEADER_SIZE];
    read_exactly(fp, header, sizeof header);
    uint32_t tempo;
    // `tempo` has no value until this call returns true; the same goes for `len` and the chunk
    // header below.
    if (!synthio_midi_header_tempo(header, &tempo)) {
        invalid_file();
    }
    uint8_t chunk[SYNTHIO_MIDI_CHUNK_HEADER_SIZE];
    read_exactly(fp, chunk, sizeof chunk);
    uint32_t len;
    if (!synthio_midi_track_length(chunk, &len)) {
        invalid_file();
    }
    // A length beyond what the file holds is found by the short read before a block of that size is asked
    // for: the file's remaining size bounds the allocation.
    if (len > f_size(fp) - f_tell(fp)) {
        // With 100 bytes in the file and the position at 22, a length of 78 passes and 79 ends
        // here. Subtracting the position, instead of adding `len` to it, keeps a length near 2^32
        // from wrapping round and passing the test.
        invalid_file();
    }
    uint8_t *data = (uint8_t *)m_malloc_without_collect(len);
    read_exactly(fp, data, len);
    // The new track refers to the data block; the collector keeps it through the track's track_obj.
    hv_obj_t track = new_track(
        HV_OBJ_NULL, data, len, tempo, args[ARG_sample_rate].u_int, args[ARG_waveform].u_obj, args[ARG_envelope].u_obj);
    ((synthio_miditrack_obj_t *)HV_OBJ_TO_PTR(track))->track_obj = HV_OBJ_FROM_PTR(data);
    return track;
}

}  // namespace

// The 1 is the least number of positional arguments: the file itself.
HV_DEFINE_CONST_FUN_OBJ_KW(synthio_from_file_obj, 1, synthio_from_file);

HV_DEFINE_CONST_OBJ_TYPE(synthio_miditrack_type, HV_QSTR_MidiTrack, TYPEFLAG_SPECIAL_ACCESSORS, make_new,
    miditrack_make_new, protocol, &miditrack_proto, locals_dict, &miditrack_locals_dict);
