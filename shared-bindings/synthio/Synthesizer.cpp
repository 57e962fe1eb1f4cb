// synthio.Synthesizer(*, sample_rate=11025, channel_count=1, waveform=None, envelope=None): presses and
// releases notes (MIDI note numbers 0..127 or Note objects) on its twelve voice slots.
#include "shared-bindings/synthio/Synthesizer.h"

#include "py/argcheck.h"
#include "py/objlist.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared-bindings/audiocore/__init__.h"
#include "shared-bindings/synthio/LFO.h"
#include "shared-module/synthio/Note.h"

namespace {

// The methods and properties written in this file start here, except deinit and __exit__, so using
// a closed synthesizer raises before any slot is touched.
synthio_synthesizer_obj_t *checked(hv_obj_t self_in) {
    // One address serves as both record and engine, which lets MidiTrack share the checking and
    // closing code.
    static_assert(offsetof(synthio_synthesizer_obj_t, synth) == 0, "the record starts with the engine");
    return (synthio_synthesizer_obj_t *)synthio_synth_checked(self_in);
}

hv_obj_t synthesizer_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    enum { ARG_sample_rate, ARG_channel_count, ARG_waveform, ARG_envelope };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_sample_rate, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 11025}},
        {HV_QSTR_channel_count, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 1}},
        {HV_QSTR_waveform, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_envelope, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    synthio_synthesizer_obj_t *self = hv_obj_malloc(synthio_synthesizer_obj_t, type);
    synthio_synth_init(&self->synth, (uint32_t)args[ARG_sample_rate].u_int, (int)args[ARG_channel_count].u_int,
        args[ARG_waveform].u_obj, args[ARG_envelope].u_obj);
    // Starts as an empty list. The `blocks` property hands out this very list, so Python code adds
    // and removes blocks by changing it in place.
    self->blocks = hv_obj_new_list(0, nullptr);
    return HV_OBJ_FROM_PTR(self);
}

// A note argument: a MIDI note number 0..127 or a Note.
hv_obj_t validate_note(hv_obj_t note) {
    // 0 and 127 pass, while -1 and 128 raise. A float such as 60.0 is not a small int; it goes on
    // to the type test and raises TypeError.
    if (hv_obj_is_small_int(note)) {
        hv_arg_validate_int_range(HV_OBJ_SMALL_INT_VALUE(note), 0, 127, HV_QSTR_note);
        return note;
    }
    if (!hv_obj_is_type(note, &synthio_note_type)) {
        hv_raise_TypeError_varg(HV_ERROR_TEXT("%q must be of type %q or %q, not %q"), HV_QSTR_note, HV_QSTR_int,
            HV_QSTR_Note, hv_obj_get_type_qstr(note));
    }
    return note;
}

// Calls `fn` for `arg` when it is one note, else for each item of the iterable.
template <typename Fn>
void for_each_note(hv_obj_t arg, Fn fn) {
    // Any small int counts as a single note here, even one out of range: 200 gets the range error
    // from validate_note and not a complaint that an int cannot be iterated.
    if (hv_obj_is_small_int(arg) || hv_obj_is_type(arg, &synthio_note_type)) {
        fn(validate_note(arg));
        return;
    }
    hv_obj_iter_buf_t iter_buf;
    hv_obj_t iterable = hv_getiter(arg, &iter_buf);
    hv_obj_t item;
    // Each item is checked and acted on before the next is fetched. With (60, 200), note 60 has
    // already been handled when 200 raises. An empty iterable does nothing, and a nested sequence
    // is refused as an item.
    while ((item = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
        fn(validate_note(item));
    }
}

// change_note takes the note to let go and then the note to start, with None for the side that is
// not wanted. Pressing therefore passes None first, and release passes it second.
void press(synthio_synthesizer_obj_t *self, hv_obj_t arg) {
    for_each_note(
        arg, [self](hv_obj_t note) { common_hal_synthio_synthesizer_change_note(self, hv_const_none, note); });
}

void release(synthio_synthesizer_obj_t *self, hv_obj_t arg) {
    for_each_note(
        arg, [self](hv_obj_t note) { common_hal_synthio_synthesizer_change_note(self, note, hv_const_none); });
}

// Checks the type before the cast, as the object comes straight from the caller. Setting accum to
// 0 puts the LFO back at its starting point.
void retrigger_one(hv_obj_t lfo) {
    if (!hv_obj_is_type(lfo, &synthio_lfo_type)) {
        hv_raise_TypeError_varg(
            HV_ERROR_TEXT("%q must be of type %q, not %q"), HV_QSTR_retrigger, HV_QSTR_LFO, hv_obj_get_type_qstr(lfo));
    }
    ((synthio_lfo_obj_t *)HV_OBJ_TO_PTR(lfo))->accum = 0;
}

// Takes one LFO or an iterable of them. As with notes, items are handled one by one, so those
// ahead of a wrong item have already been reset when it raises.
void retrigger(hv_obj_t arg) {
    if (hv_obj_is_type(arg, &synthio_lfo_type)) {
        retrigger_one(arg);
        return;
    }
    hv_obj_iter_buf_t iter_buf;
    hv_obj_t iterable = hv_getiter(arg, &iter_buf);
    hv_obj_t item;
    while ((item = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
        retrigger_one(item);
    }
}

// The one argument, positional or keyword, of press(press=()) and release(release=()).
hv_obj_t notes_arg(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args, qstr name) {
    // Not static, unlike the other argument tables, because the keyword differs from call to call.
    // The empty tuple as default turns a call without arguments into a loop over nothing.
    const hv_arg_t allowed[] = {{(uint16_t)name, HV_ARG_OBJ, {.u_rom_obj = hv_const_empty_tuple}}};
    hv_arg_val_t arg;
    // pos_args[0] is self, so parsing starts one further on with one argument fewer.
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 1, allowed, &arg);
    return arg.u_obj;
}

hv_obj_t synthesizer_press(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    // Self is checked before the arguments are parsed, so a closed synthesizer gives its own error
    // even when the arguments are wrong too.
    synthio_synthesizer_obj_t *self = checked(pos_args[0]);
    press(self, notes_arg(n_args, pos_args, kw_args, HV_QSTR_press));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(synthesizer_press_obj, 1, synthesizer_press);

hv_obj_t synthesizer_release(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    synthio_synthesizer_obj_t *self = checked(pos_args[0]);
    release(self, notes_arg(n_args, pos_args, kw_args, HV_QSTR_release));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(synthesizer_release_obj, 1, synthesizer_release);

hv_obj_t synthesizer_change(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_release, ARG_press, ARG_retrigger };
    // The order here sets the meaning of positional arguments and must match the enum: change(60,
    // 64) releases 60 and presses 64.
    static const hv_arg_t allowed[] = {
        {HV_QSTR_release, HV_ARG_OBJ, {.u_rom_obj = hv_const_empty_tuple}},
        {HV_QSTR_press, HV_ARG_OBJ, {.u_rom_obj = hv_const_empty_tuple}},
        {HV_QSTR_retrigger, HV_ARG_OBJ, {.u_rom_obj = hv_const_empty_tuple}},
    };
    synthio_synthesizer_obj_t *self = checked(pos_args[0]);
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    // Release goes before press so that a note given in both is let go and then started anew; the
    // other way round it would end up released. The notes are validated only as they are reached,
    // so a bad press argument raises after the releases have taken effect.
    release(self, args[ARG_release].u_obj);
    press(self, args[ARG_press].u_obj);
    retrigger(args[ARG_retrigger].u_obj);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(synthesizer_change_obj, 1, synthesizer_change);

hv_obj_t synthesizer_release_all(hv_obj_t self_in) {
    synthio_synth_release_all(&checked(self_in)->synth);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(synthesizer_release_all_obj, synthesizer_release_all);

hv_obj_t synthesizer_release_all_then_press(hv_obj_t self_in, hv_obj_t press_in) {
    synthio_synthesizer_obj_t *self = checked(self_in);
    // Everything is released before `press_in` is looked at, so an invalid note there still leaves
    // the earlier notes released.
    synthio_synth_release_all(&self->synth);
    press(self, press_in);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(synthesizer_release_all_then_press_obj, synthesizer_release_all_then_press);

hv_obj_t get_envelope(hv_obj_t self_in) { return checked(self_in)->synth.envelope_obj; }
HV_DEFINE_CONST_FUN_OBJ_1(get_envelope_obj, get_envelope);
hv_obj_t set_envelope(hv_obj_t self_in, hv_obj_t value) {
    synthio_synth_envelope_set(&checked(self_in)->synth, value);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_envelope_obj, set_envelope);
const hv_obj_property_t envelope_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_envelope_obj), HV_ROM_PTR(&set_envelope_obj), hv_const_none}};

// Builds a new tuple in slot order, which need not be the order of pressing. It is a snapshot:
// later presses do not change it.
hv_obj_t get_pressed(hv_obj_t self_in) {
    synthio_synth_t *synth = &checked(self_in)->synth;
    // One place for each slot, so `n` cannot run past the end even when every voice is held.
    hv_obj_t items[SYNTHIO_MAX_POLYPHONY];
    size_t n = 0;
    for (size_t i = 0; i < SYNTHIO_MAX_POLYPHONY; i++) {
        hv_obj_t note = synth->span.note_obj[i];
        // A released note keeps its slot while it fades, so an occupied slot alone does not mean
        // pressed. With 60 sustaining, 64 in release and the other slots None, the result is
        // (60,).
        if (note != hv_const_none && synth->envelope_state[i].state != SYNTHIO_ENVELOPE_STATE_RELEASE) {
            items[n++] = note;
        }
    }
    return hv_obj_new_tuple(n, items);
}
HV_DEFINE_CONST_FUN_OBJ_1(get_pressed_obj, get_pressed);
const hv_obj_property_t pressed_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_pressed_obj), hv_const_none, hv_const_none}};

hv_obj_t synthesizer_note_info(hv_obj_t self_in, hv_obj_t note) {
    synthio_synth_t *synth = &checked(self_in)->synth;
    // The answer for a note that has no slot: (None, 0.0), not an error.
    hv_obj_t result[2] = {hv_const_none, hv_obj_new_float(0)};
    int slot = synthio_synth_find_slot(synth, note);
    // Free slots hold None, so a search for None could find one of them; the second test keeps
    // that from being reported as a voice.
    if (slot >= 0 && note != hv_const_none) {
        result[0] = ondrel_enum_find(&synthio_envelope_state_type, synth->envelope_state[slot].state);
        // The level's full scale is 32767, which gives 1.0; 16384 gives about 0.5. A fading note
        // is still reported here, with its release state, although `pressed` leaves it out.
        result[1] = hv_obj_new_float(synth->envelope_state[slot].level / 32767.0f);
    }
    return hv_obj_new_tuple(2, result);
}
HV_DEFINE_CONST_FUN_OBJ_2(synthesizer_note_info_obj, synthesizer_note_info);

hv_obj_t get_blocks(hv_obj_t self_in) { return checked(self_in)->blocks; }
HV_DEFINE_CONST_FUN_OBJ_1(get_blocks_obj, get_blocks);
const hv_obj_property_t blocks_obj = {{&hv_type_property}, {HV_ROM_PTR(&get_blocks_obj), hv_const_none, hv_const_none}};

// change and release_then_press are two names for one function. max_polyphony is a plain constant
// in the table, not a property, so it can be read from the class without an instance.
const hv_rom_map_elem_t synthesizer_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_press), HV_ROM_PTR(&synthesizer_press_obj)},
    {HV_ROM_QSTR(HV_QSTR_release), HV_ROM_PTR(&synthesizer_release_obj)},
    {HV_ROM_QSTR(HV_QSTR_release_all), HV_ROM_PTR(&synthesizer_release_all_obj)},
    {HV_ROM_QSTR(HV_QSTR_change), HV_ROM_PTR(&synthesizer_change_obj)},
    {HV_ROM_QSTR(HV_QSTR_release_then_press), HV_ROM_PTR(&synthesizer_change_obj)},
    {HV_ROM_QSTR(HV_QSTR_release_all_then_press), HV_ROM_PTR(&synthesizer_release_all_then_press_obj)},
    {HV_ROM_QSTR(HV_QSTR_envelope), HV_ROM_PTR(&envelope_obj)},
    {HV_ROM_QSTR(HV_QSTR_pressed), HV_ROM_PTR(&pressed_obj)},
    {HV_ROM_QSTR(HV_QSTR_note_info), HV_ROM_PTR(&synthesizer_note_info_obj)},
    {HV_ROM_QSTR(HV_QSTR_blocks), HV_ROM_PTR(&blocks_obj)},
    {HV_ROM_QSTR(HV_QSTR_max_polyphony), HV_ROM_INT(SYNTHIO_MAX_POLYPHONY)},
    {HV_ROM_QSTR(HV_QSTR_deinit), HV_ROM_PTR(&synthio_synth_deinit_obj)},
    {HV_ROM_QSTR(HV_QSTR___exit__), HV_ROM_PTR(&synthio_synth_exit_obj)},
    AUDIOSAMPLE_FIELDS,
};
HV_DEFINE_CONST_DICT(synthesizer_locals_dict, synthesizer_locals_table);

const audiosample_p_t synthesizer_proto = {
    HV_QSTR_protocol_audiosample, synthio_synthesizer_reset_buffer, synthio_synthesizer_get_buffer};

// ---- EnvelopeState ----

void envelope_state_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    ondrel_enum_obj_print_helper(HV_QSTR_synthio, print, self_in, kind);
}

// The locals table below picks these members by index, so the two must keep the same order.
// note_info finds them by value instead.
const ondrel_enum_obj_t envelope_state_members[] = {
    {{&synthio_envelope_state_type}, SYNTHIO_ENVELOPE_STATE_ATTACK, HV_QSTR_ATTACK},
    {{&synthio_envelope_state_type}, SYNTHIO_ENVELOPE_STATE_DECAY, HV_QSTR_DECAY},
    {{&synthio_envelope_state_type}, SYNTHIO_ENVELOPE_STATE_SUSTAIN, HV_QSTR_SUSTAIN},
    {{&synthio_envelope_state_type}, SYNTHIO_ENVELOPE_STATE_RELEASE, HV_QSTR_RELEASE},
};
const hv_rom_map_elem_t envelope_state_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_ATTACK), HV_ROM_PTR(&envelope_state_members[0])},
    {HV_ROM_QSTR(HV_QSTR_DECAY), HV_ROM_PTR(&envelope_state_members[1])},
    {HV_ROM_QSTR(HV_QSTR_SUSTAIN), HV_ROM_PTR(&envelope_state_members[2])},
    {HV_ROM_QSTR(HV_QSTR_RELEASE), HV_ROM_PTR(&envelope_state_members[3])},
};
HV_DEFINE_CONST_DICT(envelope_state_locals_dict, envelope_state_locals_table);

// Does without the deinitialized check, so a deinit() inside a `with` block does not make the
// closing __exit__ raise that error. The cast fits both MidiTrack and Synthesizer, as each record
// begins with the engine.
hv_obj_t synth_deinit(hv_obj_t self_in) {
    synthio_synth_deinit((synthio_synth_t *)HV_OBJ_TO_PTR(self_in));
    return hv_const_none;
}

// Only self is used of the four arguments. Returning None lets an exception from the `with` body
// carry on.
hv_obj_t synth_exit(size_t, const hv_obj_t *args) { return synth_deinit(args[0]); }

}  // namespace

// Stands outside the anonymous namespace because MidiTrack.cpp calls it too. It reads self as an
// engine without testing the type, so it may be given only objects whose record starts with a
// synthio_synth_t.
synthio_synth_t *synthio_synth_checked(hv_obj_t self_in) {
    synthio_synth_t *synth = (synthio_synth_t *)HV_OBJ_TO_PTR(self_in);
    if (synthio_synth_deinited(synth)) {
        raise_deinited_error();
    }
    return synth;
}

HV_DEFINE_CONST_FUN_OBJ_1(synthio_synth_deinit_obj, synth_deinit);
// Exactly four arguments: self and the exception type, value and traceback that a `with` statement
// passes.
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(synthio_synth_exit_obj, 4, 4, synth_exit);

// No make_new, so Python code cannot create further states; the four static members are the only
// ones. The flags are 0 because the dict holds no properties.
HV_DEFINE_CONST_OBJ_TYPE(synthio_envelope_state_type, HV_QSTR_EnvelopeState, 0, print, envelope_state_print,
    locals_dict, &envelope_state_locals_dict);

HV_DEFINE_CONST_OBJ_TYPE(synthio_synthesizer_type, HV_QSTR_Synthesizer, TYPEFLAG_SPECIAL_ACCESSORS, make_new,
    synthesizer_make_new, protocol, &synthesizer_proto, locals_dict, &synthesizer_locals_dict);
