// Synthesizer: the synthesis engine played by Python code's presses and releases, plus a list of blocks
// that are advanced every buffer whether or not a note reads them.
#pragma once

#include "shared-module/synthio/synth.h"

typedef struct synthio_synthesizer_obj_t {
    synthio_synth_t synth;
    hv_obj_t blocks;  // a list
} synthio_synthesizer_obj_t;

extern const hv_obj_type_t synthio_synthesizer_type;

// The audio sample protocol of a Synthesizer object.
void synthio_synthesizer_reset_buffer(hv_obj_t self_in, bool single_channel_output, uint8_t channel);
// Always GET_BUFFER_MORE_DATA (GET_BUFFER_ERROR after deinit): a synthesizer never ends.
audioio_get_buffer_result_t synthio_synthesizer_get_buffer(
    hv_obj_t self_in, bool single_channel_output, uint8_t channel, uint8_t **buffer, uint32_t *buffer_length);
// Presses (old = None) or releases (new = None) one note: a Note is prepared for this synthesizer first.
void common_hal_synthio_synthesizer_change_note(synthio_synthesizer_obj_t *self, hv_obj_t old, hv_obj_t new_note);
