// audiocore.WaveFile: opening a file (its header) and streaming its data chunk (see WaveFile.h).
#include "shared-module/audiocore/WaveFile.h"

#include <string.h>

#include "extmod/vfs_fat_file.h"
#include "py/hv_errno.h"
#include "py/misc.h"
#include "py/runtime.h"

namespace {
constexpr uint32_t DEFAULT_BUFFER_BYTES = 256;

// Nothing here checks the object's type, so `file` must already be known to be a FAT file.
FIL *fil_of(hv_obj_t file) { return &((pyb_file_obj_t *)HV_OBJ_TO_PTR(file))->fp; }

// The read callback for wave_header_parse, with the FIL as `ctx`. It seeks on every call, so the
// parser may ask for offsets in any order, and the file position moves as a side effect.
int read_file_at(void *ctx, uint64_t offset, void *buf, uint32_t n) {
    FIL *fp = (FIL *)ctx;
    if (f_lseek(fp, offset) != FR_OK) return -1;
    // Seeking past the end of a file open for reading stops at its end: what follows reads short.
    UINT br = 0;
    if (f_read(fp, buf, n, &br) != FR_OK) return -1;
    return (int)br;
}
}  // namespace

// The header is parsed before the buffers are set up, so a rejected file costs no allocation. The
// parser leaves the file position wherever it stopped; the closing reset moves it to the first
// data byte.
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
    // The narrowing casts lose nothing: the parser accepts only 8 or 16 bits and 1 or 2 channels.
    self->base.bits_per_sample = (uint8_t)header.format.bits_per_sample;
    self->base.samples_signed = header.format.bits_per_sample > 8;  // 8-bit WAV data is unsigned
    // Covers the largest load, which is half of a 1024-byte caller's buffer; the heap blocks are
    // smaller.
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
        // Rounded down to whole words: 1022 bytes give halves of 511 bytes and loads of 508.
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
    // Both channels share one file position, so the reset for channel 0 rewinds for both; acting
    // on channel 1 as well would rewind a second time.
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
    // Ends a caller that has taken every load. One that lags behind goes on to collect the last
    // buffer, and an empty data chunk ends here at the first call.
    if (self->bytes_remaining == 0 && *counter == self->read_count) return GET_BUFFER_DONE;
    if (*counter == self->read_count) {
        uint32_t n = self->bytes_remaining < self->len ? self->bytes_remaining : self->len;
        bool first = (self->buffer_index & 1) == 0;
        uint8_t *into = first ? self->buffer : self->second_buffer;
        UINT got = 0;
        // A short read is an error too: the header announced more bytes than the file holds. No
        // counter has moved yet.
        if (f_read(fil_of(self->file), into, n, &got) != FR_OK || got != n) return GET_BUFFER_ERROR;
        self->bytes_remaining -= n;
        uint32_t length = n;
        if (self->bytes_remaining == 0 && n % 4 != 0) {
            // The last load is padded with silence to whole 32-bit words (`len` is a multiple of 4, so the
            // padding fits), for consumers that read words.
            length = n + (4 - n % 4);
            // Unsigned 8-bit silence is 0x80, not 0. With 5 bytes left, `n` is 5, `length` becomes
            // 8 and three bytes are filled.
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
    // Finds the buffer of this caller's load by parity. Just after a load the counter is one
    // behind `read_count`, so the sum has the parity of `buffer_index`: 1 after the first load,
    // which picks `buffer`.
    bool odd = ((uint32_t)self->buffer_index + 1 + *counter - self->read_count) & 1;
    *buffer = odd ? self->buffer : self->second_buffer;
    *buffer_length = odd ? self->buffer_length : self->second_buffer_length;
    // Channel 1 starts one sample into the first frame, 2 bytes on for 16-bit data.
    if (right) *buffer += self->base.bits_per_sample / 8;
    (*counter)++;
    return self->bytes_remaining > 0 ? GET_BUFFER_MORE_DATA : GET_BUFFER_DONE;
}
