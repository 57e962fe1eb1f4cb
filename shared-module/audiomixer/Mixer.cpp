// audiomixer.Mixer's mixing (see Mixer.h).
#include "shared-module/audiomixer/Mixer.h"

#include <string.h>

#include "py/misc.h"

namespace {

constexpr uint32_t MAX_RUN_FRAMES = 256;

int16_t clamp16(int32_t v) { return v < -32768 ? (int16_t)-32768 : v > 32767 ? (int16_t)32767 : (int16_t)v; }
int8_t clamp8(int32_t v) { return v < -128 ? (int8_t)-128 : v > 127 ? (int8_t)127 : (int8_t)v; }

// A sample scaled by a gain of g / 32767 in single precision, truncated toward zero.
int16_t scaled(hv_float_t gain, int32_t s) { return clamp16((int32_t)(gain * (hv_float_t)s)); }

uint32_t pack16(int16_t lo, int16_t hi) { return (uint16_t)lo | ((uint32_t)(uint16_t)hi << 16); }

// The gains of one run and the source's signedness.
struct run_gains {
    hv_float_t g0, g1;  // first (left) and second (right) sample of a pair
    bool flip;          // unsigned source data: invert the top bit of each sample first
};

uint32_t scale_word16(uint32_t w, const run_gains &g) {
    if (g.flip) w ^= 0x80008000u;
    return pack16(scaled(g.g0, (int16_t)(w & 0xFFFF)), scaled(g.g1, (int16_t)(w >> 16)));
}

// Two 8-bit samples in a 16-bit half: widened by shifting left by 8, scaled, narrowed to their high bytes.
uint32_t scale_half8(uint32_t h, const run_gains &g) {
    if (g.flip) h ^= 0x8080u;
    int16_t lo = scaled(g.g0, (int8_t)(h & 0xFF) * 256);
    int16_t hi = scaled(g.g1, (int8_t)(h >> 8) * 256);
    return ((uint16_t)lo >> 8) | ((uint16_t)hi & 0xFF00u);
}

uint32_t scale_word8(uint32_t w, const run_gains &g) {
    return scale_half8(w & 0xFFFF, g) | (scale_half8(w >> 16, g) << 16);
}

uint32_t add_word16(uint32_t a, uint32_t b) {
    return pack16(
        clamp16((int16_t)(a & 0xFFFF) + (int16_t)(b & 0xFFFF)), clamp16((int16_t)(a >> 16) + (int16_t)(b >> 16)));
}

uint32_t add_word8(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        out |= (uint32_t)(uint8_t)clamp8((int8_t)(a >> shift) + (int8_t)(b >> shift)) << shift;
    }
    return out;
}

// The source word that feeds output word k of a mono source on a stereo mixer: sample k % 2 of source word
// k / 2, on both halves of a pair (for 8-bit data: of both pairs' halves).
uint32_t mono_word(const uint32_t *src, uint32_t k, bool eight_bit) {
    uint32_t w = src[k / 2];
    if (eight_bit) {
        uint32_t b0 = (w >> (16 * (k % 2))) & 0xFF;
        uint32_t b1 = (w >> (16 * (k % 2) + 8)) & 0xFF;
        return b0 | (b0 << 8) | (b1 << 16) | (b1 << 24);
    }
    uint32_t s = (w >> (16 * (k % 2))) & 0xFFFF;
    return s | (s << 16);
}

// Mixes n words of a voice's source into `out`: stored when `first`, else added with saturation.
void mix_run(uint32_t *out, const uint32_t *src, uint32_t n, bool mono_into_stereo, bool eight_bit, bool first,
    const run_gains &g) {
    for (uint32_t k = 0; k < n; k++) {
        uint32_t w = mono_into_stereo ? mono_word(src, k, eight_bit) : src[k];
        uint32_t s = eight_bit ? scale_word8(w, g) : scale_word16(w, g);
        out[k] = first ? s : eight_bit ? add_word8(out[k], s) : add_word16(out[k], s);
    }
}

// The voice drops its sample; when it was the first to write, the rest of the buffer is cleared.
void detach(audiomixer_mixervoice_obj_t *voice, uint32_t *out, uint32_t pos, uint32_t words, bool first) {
    voice->sample = HV_OBJ_NULL;
    voice->buffer_length = 0;
    if (first) memset(out + pos, 0, (words - pos) * 4);
}

// Mixes one voice into the `words` words of `out`.
void mix_voice(
    audiomixer_mixer_obj_t *self, audiomixer_mixervoice_obj_t *voice, uint32_t *out, uint32_t words, bool first) {
    hv_obj_t sample = voice->sample;  // one read: the interpreter may stop the voice meanwhile
    const audiosample_p_t *proto = audiosample_get_protocol(sample);
    if (proto == nullptr) return;
    const audiosample_base_t *source = audiosample_base(sample);
    uint8_t channels = self->base.channel_count;
    bool mono_into_stereo = source->channel_count != channels;
    bool eight_bit = self->base.bits_per_sample == 8;
    run_gains g;
    g.flip = !source->samples_signed;
    uint32_t pos = 0;
    // Buffers fetched in a row that held nothing: a source that keeps handing out nothing (an empty sample
    // that loops, a failing file) is dropped rather than asked for ever.
    int empty_fetches = 0;
    while (pos < words) {
        if (voice->buffer_length == 0) {
            if (!voice->more_data) {
                if (!voice->loop) {
                    detach(voice, out, pos, words, first);
                    return;
                }
                proto->reset_buffer(sample, false, 0);
            }
            audioio_get_buffer_result_t result = audiomixer_mixervoice_fetch(voice, proto, sample);
            if (result == GET_BUFFER_ERROR || (voice->buffer_length == 0 && ++empty_fetches >= 2)) {
                detach(voice, out, pos, words, first);
                return;
            }
            if (voice->buffer_length == 0) continue;
            empty_fetches = 0;
        }
        uint32_t left = words - pos;
        uint32_t n = channels * MAX_RUN_FRAMES;
        uint32_t source_words = mono_into_stereo ? 2 * voice->buffer_length : voice->buffer_length;
        if (source_words < n) n = source_words;
        if (left < n) n = left;
        shared_bindings_synthio_lfo_tick(self->base.sample_rate, (uint16_t)(n / channels));
        hv_float_t level = synthio_block_slot_get_limited(&voice->level, 0, 1);
        int32_t pan = synthio_block_slot_get_scaled(&voice->panning, -0.99997f, 0.99997f);
        uint32_t lq = level == level ? (uint16_t)(int32_t)(level * 32768) : 0;
        uint32_t g0 = lq, g1 = lq;
        if (channels == 2) {
            g0 = (lq * (uint32_t)(pan >= 0 ? 32767 - pan : 32768)) >> 15;
            g1 = (lq * (uint32_t)(pan >= 0 ? 32768 : pan + 32767)) >> 15;
        }
        g.g0 = (hv_float_t)g0 / 32767.0f;
        g.g1 = (hv_float_t)g1 / 32767.0f;
        mix_run(out + pos, voice->remaining_buffer, n, mono_into_stereo, eight_bit, first, g);
        pos += n;
        uint32_t consumed = mono_into_stereo ? n / 2 : n;
        voice->remaining_buffer += consumed;
        voice->buffer_length -= consumed;
    }
}

}  // namespace

void common_hal_audiomixer_mixer_construct(audiomixer_mixer_obj_t *self, uint8_t voice_count, uint32_t buffer_size,
    uint8_t bits_per_sample, bool samples_signed, uint8_t channel_count, uint32_t sample_rate) {
    self->len = buffer_size / 8 * 4;
    self->first_buffer = (uint32_t *)m_malloc_without_collect(self->len);
    self->second_buffer = (uint32_t *)m_malloc_without_collect(self->len);
    self->use_first_buffer = true;
    self->read_count = 0;
    self->left_read_count = 0;
    self->right_read_count = 0;
    self->voice_count = voice_count;
    self->base.bits_per_sample = bits_per_sample;
    self->base.samples_signed = samples_signed;
    self->base.channel_count = channel_count;
    self->base.sample_rate = sample_rate;
    self->base.max_buffer_length = self->len;
    self->base.single_buffer = false;
}

void common_hal_audiomixer_mixer_deinit(audiomixer_mixer_obj_t *self) {
    self->first_buffer = nullptr;
    self->second_buffer = nullptr;
    audiosample_mark_deinit(&self->base);
}

bool common_hal_audiomixer_mixer_get_playing(audiomixer_mixer_obj_t *self) {
    for (uint8_t i = 0; i < self->voice_count; i++) {
        if (self->voice[i]->sample != HV_OBJ_NULL) return true;
    }
    return false;
}

void audiomixer_mixer_reset_buffer(hv_obj_t self_in, bool, uint8_t) {
    audiomixer_mixer_obj_t *self = (audiomixer_mixer_obj_t *)HV_OBJ_TO_PTR(self_in);
    for (uint8_t i = 0; i < self->voice_count; i++) common_hal_audiomixer_mixervoice_stop(self->voice[i]);
}

audioio_get_buffer_result_t audiomixer_mixer_get_buffer(
    hv_obj_t self_in, bool single_channel_output, uint8_t channel, uint8_t **buffer, uint32_t *buffer_length) {
    audiomixer_mixer_obj_t *self = (audiomixer_mixer_obj_t *)HV_OBJ_TO_PTR(self_in);
    bool right = single_channel_output && channel == 1;
    uint32_t *counter = right ? &self->right_read_count : &self->left_read_count;
    // Read once: a deinit on the interpreter's thread clears them.
    uint32_t *first = self->first_buffer, *second = self->second_buffer;
    if (first == nullptr || second == nullptr || audiosample_deinited(&self->base)) {
        *buffer = nullptr;
        *buffer_length = 0;
        return GET_BUFFER_ERROR;
    }
    if (*counter == self->read_count) {
        uint32_t *out = self->use_first_buffer ? first : second;
        self->use_first_buffer = !self->use_first_buffer;
        uint32_t words = self->len / 4;
        bool written = false;
        for (uint8_t i = 0; i < self->voice_count; i++) {
            audiomixer_mixervoice_obj_t *voice = self->voice[i];
            if (voice->sample == HV_OBJ_NULL) continue;
            mix_voice(self, voice, out, words, !written);
            written = true;
        }
        if (!written) memset(out, 0, words * 4);
        if (!self->base.samples_signed) {
            uint32_t flip = self->base.bits_per_sample == 8 ? 0x80808080u : 0x80008000u;
            for (uint32_t k = 0; k < words; k++) out[k] ^= flip;
        }
        self->read_count++;
    }
    // The buffer produced last is the one use_first_buffer does not select.
    *buffer = (uint8_t *)(self->use_first_buffer ? second : first);
    *buffer_length = self->len;
    if (right) *buffer += self->base.bits_per_sample / 8;
    (*counter)++;
    return GET_BUFFER_MORE_DATA;
}
