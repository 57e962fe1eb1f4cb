// audiocore.WaveFile: PCM data streamed from a WAV file on a FAT drive through two small buffers, loaded
// alternately. One load serves both channels of single-channel output: the three read counters tell a
// caller whose counter has caught up with `read_count` to load the next buffer, and a caller that lags
// behind to take the buffer the other one loaded.
#pragma once

#include "shared-module/audiocore/__init__.h"
#include "shared-module/audiocore/wave_header.h"

struct pyb_file_obj_t;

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
