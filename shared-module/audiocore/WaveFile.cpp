// audiocore.WaveFile: the header reader and the streaming of the data chunk (see WaveFile.h).
#include "shared-module/audiocore/WaveFile.h"

#include <string.h>

#include "extmod/vfs_fat_file.h"
#include "py/hv_errno.h"
#include "py/misc.h"
#include "py/runtime.h"

namespace {
constexpr uint32_t DEFAULT_BUFFER_BYTES = 256;
constexpr uint32_t MAX_FORMAT_BYTES = sizeof(wave_format_chunk);

uint32_t le32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

bool format_supported(const wave_format_chunk &f, uint32_t size) {
    if (!(size == 40 || f.audio_format == 1) || f.num_channels > 2 || f.bits_per_sample > 16) return false;
    if (size == 18 && f.extra_params != 0) return false;
    if (size == 40
        && (f.audio_format != 0xFFFE || f.extended_audio_format != 1
            || f.valid_bits_per_sample != f.bits_per_sample)) {
        return false;
    }
    // A source of no channels reads as deinitialised and a rate of 0 divides by zero downstream; samples of
    // other widths than 8 and 16 bits have no player.
    return f.num_channels != 0 && f.sample_rate != 0 && (f.bits_per_sample == 8 || f.bits_per_sample == 16);
}
}  // namespace

wave_header_error wave_header_parse(
    int (*read)(void *ctx, uint64_t offset, void *buf, uint32_t n), void *ctx, wave_header_t *out) {
    uint8_t head[16];
    int got = read(ctx, 0, head, sizeof head);
    if (got < 0) return wave_header_error::io;
    if (got < (int)sizeof head || memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVEfmt ", 8) != 0) {
        return wave_header_error::invalid_file;
    }
    uint8_t size_bytes[4];
    got = read(ctx, 16, size_bytes, 4);
    if (got < 0) return wave_header_error::io;
    uint32_t format_size = le32(size_bytes);
    if (got < 4 || format_size > MAX_FORMAT_BYTES) return wave_header_error::invalid_format_size;
    memset(&out->format, 0, sizeof out->format);
    got = read(ctx, 20, &out->format, format_size);
    if (got < 0) return wave_header_error::io;
    if (!format_supported(out->format, format_size)) return wave_header_error::format_not_supported;
    uint64_t pos = 20 + format_size;
    for (;;) {
        uint8_t chunk[8];
        got = read(ctx, pos, chunk, sizeof chunk);
        if (got < (int)sizeof chunk) return wave_header_error::io;
        pos += sizeof chunk;
        uint32_t length = le32(chunk + 4);
        if (memcmp(chunk, "data", 4) == 0) {
            if (pos > UINT32_MAX) return wave_header_error::io;
            out->data_start = (uint32_t)pos;
            out->data_length = length;
            return wave_header_error::none;
        }
        // No pad byte is added after a chunk of odd length.
        pos += length;
    }
}

namespace {
FIL *fil_of(hv_obj_t file) { return &((pyb_file_obj_t *)HV_OBJ_TO_PTR(file))->fp; }

int read_file_at(void *ctx, uint64_t offset, void *buf, uint32_t n) {
    FIL *fp = (FIL *)ctx;
    if (f_lseek(fp, offset) != FR_OK) return -1;
    // Seeking past the end of a file open for reading stops at its end: what follows reads short.
    UINT br = 0;
    if (f_read(fp, buf, n, &br) != FR_OK) return -1;
    return (int)br;
}
}  // namespace

void common_hal_audioio_wavefile_construct(
    audioio_wavefile_obj_t *self, hv_obj_t file, uint8_t *buffer, size_t buffer_size) {
    self->file = file;
    wave_header_t header;
    switch (wave_header_parse(read_file_at, fil_of(file), &header)) {
        case wave_header_error::none:
            break;
        case wave_header_error::io:
            hv_raise_OSError(HV_EIO);
        case wave_header_error::invalid_file:
            hv_raise_ValueError_varg(HV_ERROR_TEXT("Invalid %q"), HV_QSTR_file);
        case wave_header_error::invalid_format_size:
            hv_raise_ValueError(HV_ERROR_TEXT("Invalid format chunk size"));
        case wave_header_error::format_not_supported:
            hv_raise_ValueError(HV_ERROR_TEXT("Format not supported"));
    }
    self->base.bits_per_sample = (uint8_t)header.format.bits_per_sample;
    self->base.samples_signed = header.format.bits_per_sample > 8;  // 8-bit WAV data is unsigned
    self->base.max_buffer_length = 512;
    self->base.channel_count = (uint8_t)header.format.num_channels;
    self->base.sample_rate = header.format.sample_rate;
    self->base.single_buffer = false;
    self->file_length = header.data_length;
    self->data_start = header.data_start;
    if (buffer != nullptr) {
        size_t half = buffer_size / 2;
        self->buffer = buffer;
        self->second_buffer = buffer + half;
        self->len = (uint32_t)(half & ~(size_t)3);
    } else {
        self->buffer = (uint8_t *)m_malloc_without_collect(DEFAULT_BUFFER_BYTES);
        self->second_buffer = (uint8_t *)m_malloc_without_collect(DEFAULT_BUFFER_BYTES);
        self->len = DEFAULT_BUFFER_BYTES;
    }
    audioio_wavefile_reset_buffer(HV_OBJ_FROM_PTR(self), false, 0);
}

void common_hal_audioio_wavefile_deinit(audioio_wavefile_obj_t *self) {
    self->buffer = nullptr;
    self->second_buffer = nullptr;
    audiosample_mark_deinit(&self->base);
}

void audioio_wavefile_reset_buffer(hv_obj_t self_in, bool single_channel_output, uint8_t channel) {
    audioio_wavefile_obj_t *self = (audioio_wavefile_obj_t *)HV_OBJ_TO_PTR(self_in);
    if (single_channel_output && channel == 1) return;
    self->bytes_remaining = self->file_length;
    f_lseek(fil_of(self->file), self->data_start);
    self->read_count = 0;
    self->left_read_count = 0;
    self->right_read_count = 0;
}

audioio_get_buffer_result_t audioio_wavefile_get_buffer(
    hv_obj_t self_in, bool single_channel_output, uint8_t channel, uint8_t **buffer, uint32_t *buffer_length) {
    audioio_wavefile_obj_t *self = (audioio_wavefile_obj_t *)HV_OBJ_TO_PTR(self_in);
    bool right = single_channel_output && channel == 1;
    uint32_t *counter = right ? &self->right_read_count : &self->left_read_count;
    *buffer = nullptr;
    *buffer_length = 0;
    if (self->buffer == nullptr || audiosample_deinited(&self->base)) return GET_BUFFER_ERROR;
    if (self->bytes_remaining == 0 && *counter == self->read_count) return GET_BUFFER_DONE;
    if (*counter == self->read_count) {
        uint32_t n = self->bytes_remaining < self->len ? self->bytes_remaining : self->len;
        bool first = (self->buffer_index & 1) == 0;
        uint8_t *into = first ? self->buffer : self->second_buffer;
        UINT got = 0;
        if (f_read(fil_of(self->file), into, n, &got) != FR_OK || got != n) return GET_BUFFER_ERROR;
        self->bytes_remaining -= n;
        uint32_t length = n;
        if (self->bytes_remaining == 0 && n % 4 != 0) {
            // The last load is padded with silence to whole 32-bit words (`len` is a multiple of 4, so the
            // padding fits), for consumers that read words.
            length = n + (4 - n % 4);
            if (self->base.bits_per_sample == 8) {
                memset(into + n, 0x80, length - n);
            } else {
                memset(into + n, 0, length - n);
            }
        }
        if (first) {
            self->buffer_length = length;
        } else {
            self->second_buffer_length = length;
        }
        self->buffer_index++;
        self->read_count++;
    }
    bool odd = ((uint32_t)self->buffer_index + 1 + *counter - self->read_count) & 1;
    *buffer = odd ? self->buffer : self->second_buffer;
    *buffer_length = odd ? self->buffer_length : self->second_buffer_length;
    if (right) *buffer += self->base.bits_per_sample / 8;
    (*counter)++;
    return self->bytes_remaining > 0 ? GET_BUFFER_MORE_DATA : GET_BUFFER_DONE;
}
