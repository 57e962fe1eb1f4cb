// audiomixer.MixerVoice: attaching and dropping a voice's sample (see Mixer.h). The mixing reads these fields
// on the audio thread: a new sample is rewound and its first buffer fetched before it is attached, and the
// sample word is stored last, so the mixer never pairs a sample with another one's buffer position.
#include "shared-bindings/audiocore/__init__.h"
#include "shared-module/audiomixer/Mixer.h"

void common_hal_audiomixer_mixervoice_construct(audiomixer_mixervoice_obj_t *self) {
    self->sample = HV_OBJ_NULL;
    self->loop = false;
    self->more_data = false;
    self->remaining_buffer = nullptr;
    self->buffer_length = 0;
    self->level.obj = hv_obj_new_float(1.0f);
    self->panning.obj = hv_obj_new_float(0.0f);
}

audioio_get_buffer_result_t audiomixer_mixervoice_fetch(
    audiomixer_mixervoice_obj_t *self, const audiosample_p_t *proto, hv_obj_t sample) {
    uint8_t *buffer = nullptr;
    uint32_t length = 0;
    audioio_get_buffer_result_t result = proto->get_buffer(sample, false, 0, &buffer, &length);
    self->remaining_buffer = (uint32_t *)buffer;
    self->buffer_length = length / 4;
    self->more_data = result == GET_BUFFER_MORE_DATA;
    return result;
}

void common_hal_audiomixer_mixervoice_play(audiomixer_mixervoice_obj_t *self, hv_obj_t sample, bool loop) {
    audiosample_must_match(&self->parent->base, sample, true);
    const audiosample_p_t *proto = audiosample_protocol_raise(sample);
    self->sample = HV_OBJ_NULL;
    proto->reset_buffer(sample, false, 0);
    audiomixer_mixervoice_fetch(self, proto, sample);
    self->loop = loop;
    self->sample = sample;
}

void common_hal_audiomixer_mixervoice_stop(audiomixer_mixervoice_obj_t *self) { self->sample = HV_OBJ_NULL; }

void common_hal_audiomixer_mixervoice_end(audiomixer_mixervoice_obj_t *self) {
    if (self->sample != HV_OBJ_NULL) self->loop = false;
}
