// synthio.Note(frequency, *, panning=0, amplitude=1, bend=0, waveform=None, waveform_loop_start=0,
// waveform_loop_end=16384, envelope=None, filter=None, ring_frequency=0, ring_bend=0, ring_waveform=None,
// ring_waveform_loop_start=0, ring_waveform_loop_end=16384). Every argument is stored through its property.
#include "shared-module/synthio/Note.h"

#include "py/argcheck.h"
#include "py/runtime.h"
#include "shared-bindings/synthio/block_property.h"
#include "shared-module/synthio/Biquad.h"
#include "shared-module/synthio/Envelope.h"

namespace {

// A note has no deinit, so unlike the tracks and synthesizers it needs no check before its record
// is used.
synthio_note_obj_t *self_of(hv_obj_t self_in) { return (synthio_note_obj_t *)HV_OBJ_TO_PTR(self_in); }

// The constructor's arguments, which are also the properties the repr lists, in order.
const hv_arg_t note_properties[] = {
    {HV_QSTR_frequency, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
    {HV_QSTR_panning, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NEW_SMALL_INT(0)}},
    {HV_QSTR_amplitude, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NEW_SMALL_INT(1)}},
    {HV_QSTR_bend, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NEW_SMALL_INT(0)}},
    {HV_QSTR_waveform, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
    {HV_QSTR_waveform_loop_start, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NEW_SMALL_INT(0)}},
    {HV_QSTR_waveform_loop_end, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NEW_SMALL_INT(16384)}},
    {HV_QSTR_envelope, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
    {HV_QSTR_filter, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
    {HV_QSTR_ring_frequency, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NEW_SMALL_INT(0)}},
    {HV_QSTR_ring_bend, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NEW_SMALL_INT(0)}},
    {HV_QSTR_ring_waveform, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
    {HV_QSTR_ring_waveform_loop_start, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NEW_SMALL_INT(0)}},
    {HV_QSTR_ring_waveform_loop_end, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NEW_SMALL_INT(16384)}},
};

// note_properties drives the parsing here, the storing and the repr. A new property therefore
// needs an entry in that table and one under the same name in note_locals_table, where the
// helpers' attribute access finds it.
hv_obj_t note_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    hv_arg_val_t args[HV_ARRAY_SIZE(note_properties)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(note_properties), note_properties, args);
    synthio_note_obj_t *self = hv_obj_malloc(synthio_note_obj_t, type);
    // These references become None before any setter runs. If a later argument is refused half way
    // through, or a getter runs early, the fields hold a real object and not a null.
    self->waveform_obj = hv_const_none;
    self->envelope_obj = hv_const_none;
    self->ring_waveform_obj = hv_const_none;
    self->filter_obj = hv_const_none;
    hv_obj_t self_obj = HV_OBJ_FROM_PTR(self);
    // args[i] belongs to note_properties[i], so both arrays go in with the one length. Going
    // through the setters gives constructor arguments the same range and type checks as later
    // assignments.
    properties_construct_helper(self_obj, note_properties, args, HV_ARRAY_SIZE(note_properties));
    return self_obj;
}

void note_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)kind;
    // Reads the values back from the note's properties, so the repr shows the current state and
    // not the arguments the note was made with.
    properties_print_helper(print, self_in, note_properties, HV_ARRAY_SIZE(note_properties));
}

// ---- frequency, ring_frequency ----

hv_obj_t get_frequency(hv_obj_t self_in) { return hv_obj_new_float(self_of(self_in)->frequency); }
HV_DEFINE_CONST_FUN_OBJ_1(get_frequency_obj, get_frequency);
// A frequency in 0...32767 Hz and its 16.16 form.
void store_frequency(hv_obj_t value, qstr name, hv_float_t *f, uint32_t *scaled) {
    *f = hv_arg_validate_obj_float_range(value, 0, 32767, name);
    *scaled = synthio_frequency_convert_float_to_scaled(*f);
}

hv_obj_t set_frequency(hv_obj_t self_in, hv_obj_t value) {
    synthio_note_obj_t *self = self_of(self_in);
    // Assigning 440 stores 440.0 for the getter and 440 * 65536 = 28835840 as the scaled form. The
    // upper limit of 32767 scales to 2147418112, which still fits below 2^31. A value out of range
    // raises before either field is written, so the two forms stay in step.
    store_frequency(value, HV_QSTR_frequency, &self->frequency, &self->frequency_scaled);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_frequency_obj, set_frequency);
const hv_obj_property_t frequency_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_frequency_obj), HV_ROM_PTR(&set_frequency_obj), hv_const_none}};

hv_obj_t get_ring_frequency(hv_obj_t self_in) { return hv_obj_new_float(self_of(self_in)->ring_frequency); }
HV_DEFINE_CONST_FUN_OBJ_1(get_ring_frequency_obj, get_ring_frequency);
hv_obj_t set_ring_frequency(hv_obj_t self_in, hv_obj_t value) {
    synthio_note_obj_t *self = self_of(self_in);
    // Same range and same pair of forms as frequency. The name is passed in so that an error
    // speaks of ring_frequency.
    store_frequency(value, HV_QSTR_ring_frequency, &self->ring_frequency, &self->ring_frequency_scaled);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_ring_frequency_obj, set_ring_frequency);
const hv_obj_property_t ring_frequency_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_ring_frequency_obj), HV_ROM_PTR(&set_ring_frequency_obj), hv_const_none}};

// ---- block inputs ----

SYNTHIO_BLOCK_PROPERTY(synthio_note_obj_t, panning, self->panning)
SYNTHIO_BLOCK_PROPERTY(synthio_note_obj_t, amplitude, self->amplitude)
SYNTHIO_BLOCK_PROPERTY(synthio_note_obj_t, bend, self->bend)
SYNTHIO_BLOCK_PROPERTY(synthio_note_obj_t, ring_bend, self->ring_bend)
SYNTHIO_BLOCK_PROPERTY(synthio_note_obj_t, waveform_loop_start, self->waveform_loop_start)
SYNTHIO_BLOCK_PROPERTY(synthio_note_obj_t, waveform_loop_end, self->waveform_loop_end)
SYNTHIO_BLOCK_PROPERTY(synthio_note_obj_t, ring_waveform_loop_start, self->ring_waveform_loop_start)
SYNTHIO_BLOCK_PROPERTY(synthio_note_obj_t, ring_waveform_loop_end, self->ring_waveform_loop_end)

// ---- waveform, ring_waveform ----

hv_obj_t get_waveform(hv_obj_t self_in) { return self_of(self_in)->waveform_obj; }
// The getter returns the object that was assigned, not the parsed view, so Python gets back the
// very same buffer or None.
HV_DEFINE_CONST_FUN_OBJ_1(get_waveform_obj, get_waveform);
// Stores a waveform and its view. The view goes null first, so that the output's thread never pairs the old
// table with the new length.
void store_waveform(hv_obj_t value, hv_obj_t *obj, synthio_waveform_t *view) {
    // Parsing comes before any store: if it raises, the note keeps its old waveform, object and
    // view alike.
    synthio_waveform_t w = synthio_waveform_parse(value);
    view->buf = nullptr;
    // The length may change only in this stretch, while the pointer is null.
    view->len = w.len;
    *obj = value;
    // Written last, which makes the new table visible. By now its length is in place and the note
    // already refers to the object that owns the samples.
    view->buf = w.buf;
}

hv_obj_t set_waveform(hv_obj_t self_in, hv_obj_t value) {
    synthio_note_obj_t *self = self_of(self_in);
    // The object and its view always change together through store_waveform. Writing waveform_obj
    // alone would leave waveform_buf pointing into a buffer the note no longer keeps alive.
    store_waveform(value, &self->waveform_obj, &self->waveform_buf);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_waveform_obj, set_waveform);
const hv_obj_property_t waveform_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_waveform_obj), HV_ROM_PTR(&set_waveform_obj), hv_const_none}};

hv_obj_t get_ring_waveform(hv_obj_t self_in) { return self_of(self_in)->ring_waveform_obj; }
HV_DEFINE_CONST_FUN_OBJ_1(get_ring_waveform_obj, get_ring_waveform);
hv_obj_t set_ring_waveform(hv_obj_t self_in, hv_obj_t value) {
    synthio_note_obj_t *self = self_of(self_in);
    // The ring waveform has an object and a view of its own, so setting it leaves the main
    // waveform untouched.
    store_waveform(value, &self->ring_waveform_obj, &self->ring_waveform_buf);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_ring_waveform_obj, set_ring_waveform);
const hv_obj_property_t ring_waveform_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_ring_waveform_obj), HV_ROM_PTR(&set_ring_waveform_obj), hv_const_none}};

// ---- envelope, filter ----

hv_obj_t get_envelope(hv_obj_t self_in) { return self_of(self_in)->envelope_obj; }
HV_DEFINE_CONST_FUN_OBJ_1(get_envelope_obj, get_envelope);
// Accepts None or an Envelope. The object is kept for Python to read back, and envelope_def holds
// what is worked out from it for one sample rate.
hv_obj_t set_envelope(hv_obj_t self_in, hv_obj_t value) {
    synthio_note_obj_t *self = self_of(self_in);
    // The type is checked before anything is stored, so a wrong object leaves the present envelope
    // in force.
    if (value != hv_const_none) {
        hv_arg_validate_type(value, &synthio_envelope_type_obj, HV_QSTR_envelope);
    }
    // A definition depends on the sample rate, and 0 means the note has none yet; then only the
    // object is stored. Setting None leaves envelope_def as it was, so that field alone does not
    // tell whether the note has an envelope: envelope_obj does.
    if (self->sample_rate != 0 && value != hv_const_none) {
        synthio_envelope_definition_set(&self->envelope_def, value, (uint32_t)self->sample_rate);
    }
    // Stored after the definition has been filled in, so a new object does not appear ahead of the
    // values derived from it.
    self->envelope_obj = value;
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_envelope_obj, set_envelope);
const hv_obj_property_t envelope_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_envelope_obj), HV_ROM_PTR(&set_envelope_obj), hv_const_none}};

hv_obj_t get_filter(hv_obj_t self_in) { return self_of(self_in)->filter_obj; }
HV_DEFINE_CONST_FUN_OBJ_1(get_filter_obj, get_filter);
// Accepts None or a biquad. Unlike the envelope, nothing is derived here: the note holds a plain
// reference, so it shares the object with any other note given the same filter.
hv_obj_t set_filter(hv_obj_t self_in, hv_obj_t value) {
    if (value != hv_const_none) {
        hv_arg_validate_type(value, &synthio_biquad_type_obj, HV_QSTR_filter);
    }
    self_of(self_in)->filter_obj = value;
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_filter_obj, set_filter);
const hv_obj_property_t filter_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_filter_obj), HV_ROM_PTR(&set_filter_obj), hv_const_none}};

// The entries with no property object written out above, such as panning_obj and bend_obj, come
// from the SYNTHIO_BLOCK_PROPERTY lines, which build the names from their second argument.
const hv_rom_map_elem_t note_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_frequency), HV_ROM_PTR(&frequency_obj)},
    {HV_ROM_QSTR(HV_QSTR_panning), HV_ROM_PTR(&panning_obj)},
    {HV_ROM_QSTR(HV_QSTR_amplitude), HV_ROM_PTR(&amplitude_obj)},
    {HV_ROM_QSTR(HV_QSTR_bend), HV_ROM_PTR(&bend_obj)},
    {HV_ROM_QSTR(HV_QSTR_waveform), HV_ROM_PTR(&waveform_obj)},
    {HV_ROM_QSTR(HV_QSTR_waveform_loop_start), HV_ROM_PTR(&waveform_loop_start_obj)},
    {HV_ROM_QSTR(HV_QSTR_waveform_loop_end), HV_ROM_PTR(&waveform_loop_end_obj)},
    {HV_ROM_QSTR(HV_QSTR_envelope), HV_ROM_PTR(&envelope_obj)},
    {HV_ROM_QSTR(HV_QSTR_filter), HV_ROM_PTR(&filter_obj)},
    {HV_ROM_QSTR(HV_QSTR_ring_frequency), HV_ROM_PTR(&ring_frequency_obj)},
    {HV_ROM_QSTR(HV_QSTR_ring_bend), HV_ROM_PTR(&ring_bend_obj)},
    {HV_ROM_QSTR(HV_QSTR_ring_waveform), HV_ROM_PTR(&ring_waveform_obj)},
    {HV_ROM_QSTR(HV_QSTR_ring_waveform_loop_start), HV_ROM_PTR(&ring_waveform_loop_start_obj)},
    {HV_ROM_QSTR(HV_QSTR_ring_waveform_loop_end), HV_ROM_PTR(&ring_waveform_loop_end_obj)},
};
HV_DEFINE_CONST_DICT(note_locals_dict, note_locals_table);

}  // namespace

// The special-accessors flag goes with the property objects in the locals dict: attribute access
// has to run their getters and setters. There is no audio protocol, since a note is heard only
// through a synthesizer.
HV_DEFINE_CONST_OBJ_TYPE(synthio_note_type, HV_QSTR_Note, TYPEFLAG_SPECIAL_ACCESSORS, make_new, note_make_new, print,
    note_print, locals_dict, &note_locals_dict);
