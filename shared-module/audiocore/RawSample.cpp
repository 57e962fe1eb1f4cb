// audiocore.RawSample's buffers (see RawSample.h).
#include "shared-module/audiocore/RawSample.h"

void common_hal_audioio_rawsample_construct(audioio_rawsample_obj_t *self, uint8_t *buffer, uint32_t len,
    uint8_t bytes_per_sample, bool samples_signed, uint8_t channel_count, uint32_t sample_rate, bool single_buffer) {
    self->buffer = buffer;
    self->buffer_index = 0;
    self->base.sample_rate = sample_rate;
    self->base.max_buffer_length = len;
    self->base.bits_per_sample = (uint8_t)(bytes_per_sample * 8);
    self->base.channel_count = channel_count;
    self->base.samples_signed = samples_signed;
    self->base.single_buffer = single_buffer;
}

void common_hal_audioio_rawsample_deinit(audioio_rawsample_obj_t *self) {
    self->buffer = nullptr;
    audiosample_mark_deinit(&self->base);
}

void audioio_rawsample_reset_buffer(hv_obj_t, bool, uint8_t) {}

audioio_get_buffer_result_t audioio_rawsample_get_buffer(
    hv_obj_t self_in, bool single_channel_output, uint8_t channel, uint8_t **buffer, uint32_t *buffer_length) {
    audioio_rawsample_obj_t *self = (audioio_rawsample_obj_t *)HV_OBJ_TO_PTR(self_in);
    // Read once: a deinit on the interpreter's thread clears it.
    uint8_t *data = self->buffer;
    uint8_t channels = self->base.channel_count;
    if (data == nullptr || channels == 0) {
        *buffer = nullptr;
        *buffer_length = 0;
        return GET_BUFFER_ERROR;
    }
    uint32_t len = self->base.max_buffer_length;
    uint32_t offset = 0;
    if (!self->base.single_buffer) {
        len /= 2;
        offset = self->buffer_index * len;
        self->buffer_index ^= 1;
    }
    if (single_channel_output) offset += (uint32_t)(channel % channels) * (self->base.bits_per_sample / 8);
    *buffer = data + offset;
    *buffer_length = len;
    return GET_BUFFER_DONE;
}
