/*
 * Renders buffers without end by refilling the span's duration before each one, while notes change
 * only through presses and releases. After rendering, it reads each block in the blocks list, so
 * that blocks no note uses still advance.
 */
#include "shared-module/synthio/Synthesizer.h"

#include "py/objlist.h"
#include "shared-module/synthio/Note.h"
#include "shared-module/synthio/block.h"

void synthio_synthesizer_reset_buffer(hv_obj_t self_in, bool single_channel_output, uint8_t channel) {
    synthio_synthesizer_obj_t *self = (synthio_synthesizer_obj_t *)HV_OBJ_TO_PTR(self_in);
    synthio_synth_reset_buffer(&self->synth, single_channel_output, channel);
}

audioio_get_buffer_result_t synthio_synthesizer_get_buffer(
    hv_obj_t self_in, bool single_channel_output, uint8_t channel, uint8_t **buffer, uint32_t *buffer_length) {
    synthio_synthesizer_obj_t *self = (synthio_synthesizer_obj_t *)HV_OBJ_TO_PTR(self_in);
    if (synthio_synth_deinited(&self->synth)) {
        *buffer_length = 0;
        return GET_BUFFER_ERROR;
    }
    self->synth.span.dur = SYNTHIO_MAX_DUR;
    synthio_synth_synthesize(&self->synth, buffer, buffer_length, single_channel_output ? channel : 0);
    // The list may be changed by Python code meanwhile: its length and items are read afresh for each item.
    hv_obj_list_t *blocks = (hv_obj_list_t *)HV_OBJ_TO_PTR(self->blocks);
    for (size_t i = 0; i < blocks->len; i++) {
        hv_obj_t block = blocks->items[i];
        if (synthio_block_get_protocol(block) != nullptr) {
            // A temporary slot sends the read through the per-tick cache: a block that a note has
            // already read in this tick returns its stored value and does not advance twice.
            synthio_block_slot_t slot = {block};
            synthio_block_slot_get(&slot);
        }
    }
    return GET_BUFFER_MORE_DATA;
}

void common_hal_synthio_synthesizer_change_note(synthio_synthesizer_obj_t *self, hv_obj_t old, hv_obj_t new_note) {
    // A Note needs its envelope computed for this rate and its filter inputs cleared before it
    // joins the span. MIDI note numbers and None, as in a release, skip this.
    if (hv_obj_is_type(new_note, &synthio_note_type)) {
        synthio_note_start((synthio_note_obj_t *)HV_OBJ_TO_PTR(new_note), (int32_t)self->synth.base.sample_rate);
    }
    synthio_span_change_note(&self->synth, old, new_note);
}
