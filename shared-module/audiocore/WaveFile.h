// audiocore.WaveFile: PCM data streamed from a WAV file on a FAT drive through two small buffers, loaded
// alternately. One load serves both channels of single-channel output: the three read counters tell a
// caller whose counter has caught up with `read_count` to load the next buffer, and a caller that lags
// behind to take the buffer the other one loaded.
#pragma once

#include "shared-module/audiocore/__init__.h"

struct pyb_file_obj_t;

// The "fmt " chunk as the file holds it (the part its size covers; the rest reads as zero).
typedef struct wave_format_chunk {
    uint16_t audio_format;
    uint16_t num_channels;
    uint32_t sample_rate;
    uint32_t byte_rate;
    uint16_t block_align;
    uint16_t bits_per_sample;
    uint16_t extra_params;
    uint16_t valid_bits_per_sample;
    uint32_t channel_mask;
    uint16_t extended_audio_format;
    uint8_t extended_guid[14];
} wave_format_chunk;
static_assert(sizeof(wave_format_chunk) == 40, "the largest format chunk is 40 bytes");

typedef struct audioio_wavefile_obj_t {
    audiosample_base_t base;
    uint8_t *buffer;
    uint32_t buffer_length;  // bytes loaded into `buffer` last (silence padding included)
    uint8_t *second_buffer;
    uint32_t second_buffer_length;
    uint32_t file_length;  // bytes of the data chunk
    // File offset of the first data byte. Wider than 16 bits, so a data chunk may start anywhere.
    uint32_t data_start;
    uint16_t buffer_index;  // counts loads; its low bit picks the buffer loaded next
    uint32_t bytes_remaining;
    uint32_t len;  // bytes per load: a multiple of 4, so the padding of the last load stays inside it
    hv_obj_t file;
    uint32_t read_count;
    uint32_t left_read_count;
    uint32_t right_read_count;
    hv_obj_t buffer_obj;  // the caller's buffer object, kept alive with its halves (or null)
} audioio_wavefile_obj_t;

// Reads the header of `file` (a FAT file open in binary mode) and sets up the two load buffers: the halves
// of `buffer` (buffer_size bytes, 8 to 1024) or, with no buffer, two 256-byte blocks of the heap. Raises
// OSError 5 on a read or seek failure, ValueError on a header it does not take.
void common_hal_audioio_wavefile_construct(
    audioio_wavefile_obj_t *self, hv_obj_t file, uint8_t *buffer, size_t buffer_size);
void common_hal_audioio_wavefile_deinit(audioio_wavefile_obj_t *self);

void audioio_wavefile_reset_buffer(hv_obj_t self, bool single_channel_output, uint8_t channel);
audioio_get_buffer_result_t audioio_wavefile_get_buffer(
    hv_obj_t self, bool single_channel_output, uint8_t channel, uint8_t **buffer, uint32_t *buffer_length);

// The header checks alone, on the first bytes of a file held in memory (for the fuzz target): 0 when the
// file is taken, with the format and the data chunk's offset and length filled in; else the error's kind.
enum class wave_header_error : uint8_t { none, io, invalid_file, invalid_format_size, format_not_supported };
typedef struct wave_header_t {
    wave_format_chunk format;
    uint32_t data_start;
    uint32_t data_length;
} wave_header_t;
// Reads through `read(ctx, offset, buf, n)`, which answers the bytes read or -1 on failure.
wave_header_error wave_header_parse(
    int (*read)(void *ctx, uint64_t offset, void *buf, uint32_t n), void *ctx, wave_header_t *out);
