// The header of a WAV file: the RIFF/WAVE signature, the "fmt " chunk and the search for the "data" chunk.
// The reader is separate from the file system so that it can be checked on damaged files held in memory.
#pragma once

#include <stdint.h>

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

// What reading a header found: the file is taken, or the kind of error it raises.
enum class wave_header_error : uint8_t { none, io, invalid_file, invalid_format_size, format_not_supported };
typedef struct wave_header_t {
    wave_format_chunk format;
    uint32_t data_start;   // file offset of the first data byte
    uint32_t data_length;  // bytes of the data chunk, as it says
} wave_header_t;

// Reads through `read(ctx, offset, buf, n)`, which answers the bytes read (fewer at the end of the file) or
// -1 on failure. Chunks other than "data" are skipped by their length, with no pad byte after an odd one.
wave_header_error wave_header_parse(
    int (*read)(void *ctx, uint64_t offset, void *buf, uint32_t n), void *ctx, wave_header_t *out);
