/*
 * Mixes a source with its own delayed, decaying copy. Playing a source fetches its first buffer;
 * each get_buffer call then fills one of two output buffers in chunks, fetching more source data
 * as it runs out and passing each sample through a per-channel circular line that returns the old
 * echo and records the new one. Without a source the line is still read and decayed, so the echoes
 * fade out by themselves. recalculate_delay turns a delay in ms into a line length or a step rate,
 * and has to run whenever the delay or the mode changes.
 */
#include "shared-module/audiodelays/Echo.h"

#include <math.h>
#include <string.h>

#include "py/misc.h"
#include "py/runtime.h"
#include "shared-module/synthio/mix_down.h"

namespace {

constexpr int32_t ECHO_MIX_DOWN_SCALE = 7151;
// Upper bound on the frames rendered with one reading of mix, decay and delay.
constexpr uint32_t CHUNK_FRAMES = 256;
// At or below this mix the effect is bypassed and the line is not stepped.
constexpr hv_float_t MIX_THRESHOLD = 0.01f;

uint32_t bytes_per_sample(const audiodelays_echo_obj_t *self) { return self->base.bits_per_sample / 8; }

// The bytes of each channel's region of the line.
uint32_t channel_capacity(const audiodelays_echo_obj_t *self) {
    // Divides by the channel count, which deinit sets to 0, so this needs a live effect.
    return self->max_echo_buffer_len / self->base.channel_count;
}

// A value stored into the line: soft-clipped for 16-bit effects, clamped to a byte's range for 8-bit ones.
int32_t limit(const audiodelays_echo_obj_t *self, int32_t v) {
    // The line has 16-bit slots even for 8-bit audio, so the narrower range has to be enforced
    // here.
    if (self->base.bits_per_sample == 8) {
        return v < -128 ? -128 : (v > 127 ? 127 : v);
    }
    return synthio_mix_down_sample(v, ECHO_MIX_DOWN_SCALE);
}

// The signed value of the source's sample at `p`.
int32_t read_source(const audiodelays_echo_obj_t *self, const uint8_t *p) {
    // Unsigned data is re-centred on zero, so 0x80 reads as 0 and 0xFF as 127.
    if (self->base.bits_per_sample == 8) {
        return self->base.samples_signed ? (int8_t)*p : (int32_t)*p - 128;
    }
    int16_t v;
    // Copied bytewise, since a byte pointer need not be aligned for a 16-bit load.
    memcpy(&v, p, 2);
    return self->base.samples_signed ? v : (int32_t)(uint16_t)v - 0x8000;
}

// Stores signed value `o` into the output at `p` in the effect's format.
void write_output(const audiodelays_echo_obj_t *self, uint8_t *p, int32_t o) {
    if (self->base.bits_per_sample == 8) {
        o = o < -128 ? -128 : (o > 127 ? 127 : o);
        *p = (uint8_t)(self->base.samples_signed ? o : o + 128);
    } else {
        // Nothing is clamped at 16 bits: the caller must pass a value between -32768 and 32767.
        uint16_t v = (uint16_t)(self->base.samples_signed ? o : o + 0x8000);
        memcpy(p, &v, 2);
    }
}

// Silence in the effect's format, for `n` samples from `p`.
void write_silence(const audiodelays_echo_obj_t *self, uint8_t *p, uint32_t n) {
    // `n` counts samples over all channels, not frames. Going through write_output gives unsigned
    // formats their midpoint rather than 0.
    for (uint32_t i = 0; i < n; i++) {
        write_output(self, p + i * bytes_per_sample(self), 0);
    }
}

// One sample through the line of `channel`: answers the echo e read there, and records `s` (or, without a
// source, only the decayed echo) at the position, which then advances.
int32_t line_step(audiodelays_echo_obj_t *self, int channel, bool with_source, int32_t s, hv_float_t decay) {
    if (channel >= self->base.channel_count) {
        channel = 0;  // a mono effect asked for a second channel has only one line
    }
    uint32_t samples = self->echo_buffer_len / 2;
    // The capacity is in bytes and the line in 16-bit slots: with 8000 bytes per channel the right
    // region starts at slot 4000.
    int16_t *line = self->echo_buffer + (channel == 1 ? channel_capacity(self) / 2 : 0);
    uint32_t *pos = channel == 1 ? &self->echo_buffer_right_pos : &self->echo_buffer_left_pos;
    int32_t e;
    if (!self->freq_shift) {
        if (*pos >= samples) {
            *pos = 0;  // the line was shortened since the last sample
        }
        e = line[*pos];
        // The echo is read before its slot is overwritten, so it is one full lap old. Without a
        // source no limiting is needed, because a decay of at most 1 cannot make the value grow.
        line[*pos] = (int16_t)(with_source ? limit(self, (int32_t)(e * decay + s)) : (int32_t)(e * decay));
        if (++*pos >= samples) {
            *pos = 0;
        }
    } else {
        // Tape mode keeps the position in 1/256 slots, so the wrap point is scaled alike, and the
        // sums use 64 bits so that they cannot overflow before the modulo.
        uint64_t wrap = (uint64_t)samples << 8;
        e = line[*pos >> 8];
        uint32_t end = (uint32_t)(((uint64_t)*pos + self->echo_buffer_rate) >> 8);
        // Every slot passed in this step is rewritten, so none keeps stale sound when the rate
        // exceeds one slot. Position 896 (slot 3.5) with rate 384 ends at 1280 and writes slots 3
        // and 4. At rates below 256 a step may stay within one slot and write nothing.
        for (uint32_t j = *pos >> 8; j < end; j++) {
            int16_t *slot = &line[j % samples];
            *slot = (int16_t)(with_source ? limit(self, (int32_t)(*slot * decay + s)) : (int32_t)(*slot * decay));
        }
        *pos = (uint32_t)(((uint64_t)*pos + self->echo_buffer_rate) % wrap);
    }
    return e;
}

}  // namespace

void recalculate_delay(audiodelays_echo_obj_t *self, hv_float_t delay) {
    if (!(delay >= self->sample_ms)) {
        delay = self->sample_ms;  // also for NaN
    }
    uint32_t capacity = channel_capacity(self);
    if (self->freq_shift) {
        // The line is always the whole region here, so the delay sets the speed: a maximum of 500
        // ms and a delay of 250 ms give 512, two slots per sample. The floor of 1 keeps the
        // position moving for very long delays.
        hv_float_t rate = (hv_float_t)self->max_delay_ms / delay * 256;
        self->echo_buffer_rate = rate >= 1 ? (uint32_t)rate : 1;
        self->echo_buffer_len = capacity;
    } else {
        hv_float_t samples = (hv_float_t)self->base.sample_rate / 1000.0f * delay;
        // Comparing before converting keeps a huge delay from overflowing the integer. At 8000 Hz,
        // 250 ms is 2000 samples, hence 4000 bytes.
        uint64_t len = samples < (hv_float_t)capacity ? (uint64_t)samples * 2 : capacity;
        if (len > capacity) {
            len = capacity;
        }
        // The line is no shorter than one output buffer: with a 512-byte buffer at 8000 Hz, a 10
        // ms delay (160 bytes) becomes 512 bytes, or 32 ms.
        if (len < self->buffer_len) {
            len = self->buffer_len;
        }
        // A line as long as the output buffer may still not fit a short maximum delay: the region bounds it.
        if (len > capacity) {
            len = capacity;
        }
        self->echo_buffer_len = (uint32_t)len;
        for (uint32_t c = 0; c < self->base.channel_count; c++) {
            // Clears the unused tail of each region, so that lengthening the delay later does not
            // bring back old sound.
            memset((uint8_t *)self->echo_buffer + c * capacity + len, 0, capacity - len);
        }
    }
    // Keeps the delay after the lower clamp; get_buffer compares against it to decide when to plan
    // again.
    self->current_delay_ms = delay;
}

void common_hal_audiodelays_echo_construct(audiodelays_echo_obj_t *self, uint32_t max_delay_ms, hv_obj_t delay_ms,
    hv_obj_t decay, hv_obj_t mix, uint32_t buffer_size, uint8_t bits_per_sample, bool samples_signed,
    uint8_t channel_count, uint32_t sample_rate, bool freq_shift) {
    self->base.bits_per_sample = bits_per_sample;
    self->base.samples_signed = samples_signed;
    self->base.channel_count = channel_count;
    self->base.sample_rate = sample_rate;
    self->base.single_buffer = false;
    self->base.max_buffer_length = buffer_size;
    self->max_delay_ms = max_delay_ms;
    self->freq_shift = freq_shift;
    self->buffer_len = buffer_size;
    // get_buffer flips the index before using it, so the first call fills buffer 0.
    self->last_buf_idx = 1;
    self->sample = HV_OBJ_NULL;

    synthio_block_assign_slot(delay_ms, &self->delay_ms, HV_QSTR_delay_ms);
    synthio_block_assign_slot(decay, &self->decay, HV_QSTR_decay);
    synthio_block_assign_slot(mix, &self->mix, HV_QSTR_mix);

    // 500 ms at 8000 Hz is 4000 samples per channel, which makes 16000 bytes for a stereo line.
    uint32_t line_samples = (uint32_t)((hv_float_t)sample_rate / 1000.0f * (hv_float_t)max_delay_ms);
    if (line_samples == 0) {
        line_samples = 1;  // a rate below one sample per maximum delay still gets a line to read
    }
    size_t line_bytes = m_array_size(m_array_size(line_samples, channel_count), 2);
    // Every block is taken before any is stored, so a failure leaves the record holding nothing.
    uint8_t *b0 = (uint8_t *)m_malloc_maybe_without_collect(buffer_size);
    uint8_t *b1 = (uint8_t *)m_malloc_maybe_without_collect(buffer_size);
    int16_t *line = (int16_t *)m_malloc_maybe_without_collect(line_bytes);
    if (b0 == nullptr || b1 == nullptr || line == nullptr) {
        m_free(b0);
        m_free(b1);
        m_free(line);
        m_malloc_fail(b0 == nullptr || b1 == nullptr ? buffer_size : line_bytes);
    }
    self->buffer[0] = b0;
    self->buffer[1] = b1;
    self->echo_buffer = line;
    self->max_echo_buffer_len = (uint32_t)line_bytes;
    // Must be set before recalculate_delay, which uses it as the shortest delay and also reads the
    // line size, buffer length and mode stored above.
    self->sample_ms = 1000.0f / (hv_float_t)sample_rate;
    recalculate_delay(self, synthio_block_slot_get(&self->delay_ms));
    self->echo_buffer_left_pos = 0;
    self->echo_buffer_right_pos = 0;
}

bool common_hal_audiodelays_echo_deinited(const audiodelays_echo_obj_t *self) { return self->echo_buffer == nullptr; }

// The null `echo_buffer` is what marks the effect as deinitialised, so a second call returns
// before freeing anything twice. The source is dropped before the memory goes.
void common_hal_audiodelays_echo_deinit(audiodelays_echo_obj_t *self) {
    if (common_hal_audiodelays_echo_deinited(self)) {
        return;
    }
    audiosample_mark_deinit(&self->base);
    self->sample = HV_OBJ_NULL;
    m_free(self->echo_buffer);
    m_free(self->buffer[0]);
    m_free(self->buffer[1]);
    self->echo_buffer = nullptr;
    self->buffer[0] = nullptr;
    self->buffer[1] = nullptr;
}

void common_hal_audiodelays_echo_set_delay_ms(audiodelays_echo_obj_t *self, hv_obj_t delay_ms) {
    synthio_block_assign_slot(delay_ms, &self->delay_ms, HV_QSTR_delay_ms);
    // Takes effect at once. When the slot's value changes later by itself, get_buffer notices at
    // the next chunk.
    recalculate_delay(self, synthio_block_slot_get(&self->delay_ms));
}

void common_hal_audiodelays_echo_set_freq_shift(audiodelays_echo_obj_t *self, bool freq_shift) {
    if (freq_shift == self->freq_shift) {
        return;
    }
    // Positions mean samples in one mode and 8.8 steps in the other: the line starts over.
    self->freq_shift = freq_shift;
    memset(self->echo_buffer, 0, self->max_echo_buffer_len);
    self->echo_buffer_left_pos = 0;
    self->echo_buffer_right_pos = 0;
    recalculate_delay(self, self->current_delay_ms);
}

void common_hal_audiodelays_echo_play(audiodelays_echo_obj_t *self, hv_obj_t sample, bool loop) {
    // get_buffer copies or decodes the source's bytes using the effect's own format, so a mismatch
    // has to be refused here.
    audiosample_must_match(&self->base, sample, false);
    self->loop = loop;
    audiosample_reset_buffer(sample, false, 0);
    uint8_t *buf;
    uint32_t len;
    audioio_get_buffer_result_t result = audiosample_get_buffer(sample, false, 0, &buf, &len);
    self->sample_remaining_buffer = buf;
    // Counted in samples over all channels: 512 bytes of 16-bit stereo are 256 samples, or 128
    // frames.
    self->sample_buffer_length = len / bytes_per_sample(self);
    self->more_data = result == GET_BUFFER_MORE_DATA;
    // Set last, so that on an idle effect get_buffer sees the source only once its pointer, length
    // and `more_data` are in place.
    self->sample = sample;
}

// The line and its positions are untouched, so the echoes go on fading in later buffers.
void common_hal_audiodelays_echo_stop(audiodelays_echo_obj_t *self) { self->sample = HV_OBJ_NULL; }

void audiodelays_echo_reset_buffer(hv_obj_t self_in, bool single_channel_output, uint8_t channel) {
    audiodelays_echo_obj_t *self = (audiodelays_echo_obj_t *)HV_OBJ_TO_PTR(self_in);
    (void)single_channel_output;
    (void)channel;
    if (common_hal_audiodelays_echo_deinited(self)) {
        return;
    }
    memset(self->buffer[0], 0, self->buffer_len);
    memset(self->buffer[1], 0, self->buffer_len);
    // The positions can stay where they are, because every slot of the line now reads as zero. The
    // wrapped source is not rewound.
    memset(self->echo_buffer, 0, self->max_echo_buffer_len);
}

audioio_get_buffer_result_t audiodelays_echo_get_buffer(
    hv_obj_t self_in, bool single_channel_output, uint8_t channel, uint8_t **buffer, uint32_t *buffer_length) {
    audiodelays_echo_obj_t *self = (audiodelays_echo_obj_t *)HV_OBJ_TO_PTR(self_in);
    if (common_hal_audiodelays_echo_deinited(self)) {
        *buffer_length = 0;
        return GET_BUFFER_ERROR;
    }
    const uint32_t bps = bytes_per_sample(self);
    const uint32_t channels = self->base.channel_count;
    // Alternating leaves the buffer handed out by the previous call intact while this one is
    // filled.
    self->last_buf_idx = !self->last_buf_idx;
    uint8_t *out = self->buffer[self->last_buf_idx];
    const uint32_t n_out = self->buffer_len / bps;
    uint32_t done = 0;
    // A source that hands out an empty buffer is not asked again during this buffer, so that a looping
    // source with nothing to play cannot hold the output's thread.
    bool starved = false;

    while (done < n_out) {
        hv_obj_t sample = self->sample;
        if (sample != HV_OBJ_NULL && self->sample_buffer_length == 0 && !starved) {
            // The buffer just used up was the source's last: a looping source is rewound and
            // fetched again, any other is dropped and only its echoes remain.
            if (!self->more_data) {
                if (self->loop) {
                    audiosample_reset_buffer(sample, false, 0);
                } else {
                    self->sample = HV_OBJ_NULL;
                    sample = HV_OBJ_NULL;
                }
            }
            if (sample != HV_OBJ_NULL) {
                uint8_t *buf;
                uint32_t len;
                audioio_get_buffer_result_t result = audiosample_get_buffer(sample, false, 0, &buf, &len);
                if (result == GET_BUFFER_ERROR) {
                    // A failing source is dropped for good, not retried; the effect itself keeps
                    // running on the line.
                    self->sample = HV_OBJ_NULL;
                    sample = HV_OBJ_NULL;
                    len = 0;
                }
                self->sample_remaining_buffer = buf;
                self->sample_buffer_length = len / bps;
                self->more_data = result == GET_BUFFER_MORE_DATA;
            }
        }
        // Only the local copy is cleared, so a source that had nothing to give is asked again in
        // the next call, while the rest of this buffer carries echoes alone.
        if (sample != HV_OBJ_NULL && (starved || self->sample_buffer_length == 0)) {
            starved = true;
            sample = HV_OBJ_NULL;
        }

        uint32_t n = n_out - done;
        if (n > CHUNK_FRAMES * channels) {
            n = CHUNK_FRAMES * channels;
        }
        // A chunk never reads past the source's current buffer: with 100 samples left it covers
        // 100, and the next turn of the loop fetches more.
        if (sample != HV_OBJ_NULL && n > self->sample_buffer_length) {
            n = self->sample_buffer_length;
        }

        shared_bindings_synthio_lfo_tick(self->base.sample_rate, n / channels);
        hv_float_t mix = synthio_block_slot_get_limited(&self->mix, 0, 1);
        hv_float_t decay = synthio_block_slot_get_limited(&self->decay, 0, 1);
        hv_float_t delay = synthio_block_slot_get(&self->delay_ms);
        // Changes smaller than one sample are ignored, which spares replanning at every chunk.
        // Slow drift is not lost, since the comparison is with the delay last planned.
        if (fabsf(self->current_delay_ms - delay) >= self->sample_ms) {
            recalculate_delay(self, delay);
        }
        // Each side stays at full level over half of the range: a mix of 0.25 gives wet 0.5 and
        // dry 1, 0.5 gives 1 and 1, 0.75 gives wet 1 and dry 0.5.
        hv_float_t wet = 2 * mix < 1 ? 2 * mix : 1;
        hv_float_t dry = 2 - 2 * mix < 1 ? 2 - 2 * mix : 1;

        uint8_t *o = out + done * bps;
        if (sample == HV_OBJ_NULL) {
            uint32_t rest = n_out - done;
            if (mix <= MIX_THRESHOLD) {
                write_silence(self, o, rest);
            } else {
                for (uint32_t i = 0; i < rest; i++) {
                    // Counted from the start of the buffer, so left and right keep alternating
                    // correctly across chunks of any length.
                    int c = single_channel_output ? channel : (int)((done + i) % channels);
                    int32_t e = line_step(self, c, false, 0, decay);
                    write_output(self, o + i * bps, (int32_t)(e * wet));
                }
            }
            // The branch filled everything up to the end of the buffer, and `done` is not
            // advanced, so the loop has to be left here.
            break;
        }

        const uint8_t *src = self->sample_remaining_buffer;
        if (mix <= MIX_THRESHOLD) {
            // The raw copy works because play requires matching formats. The line neither records
            // nor decays meanwhile, so older echoes are still there when the mix rises again.
            memcpy(o, src, n * bps);
        } else {
            for (uint32_t i = 0; i < n; i++) {
                int32_t s = read_source(self, src + i * bps);
                int c = single_channel_output ? channel : (int)((done + i) % channels);
                int32_t e = line_step(self, c, true, s, decay);
                write_output(
                    self, o + i * bps, synthio_mix_down_sample((int32_t)(dry * s + wet * e), ECHO_MIX_DOWN_SCALE));
            }
        }
        // The pointer moves in bytes and the count in samples; what is left carries over to the
        // next chunk or the next call.
        self->sample_remaining_buffer += n * bps;
        self->sample_buffer_length -= n;
        done += n;
    }

    *buffer = out;
    *buffer_length = self->buffer_len;
    return GET_BUFFER_MORE_DATA;
}
