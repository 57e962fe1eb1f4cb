// The WAV header reader (see wave_header.h).
#include "shared-module/audiocore/wave_header.h"

#include <string.h>

namespace {
constexpr uint32_t MAX_FORMAT_BYTES = sizeof(wave_format_chunk);

// The top byte is made unsigned before its shift, which could otherwise reach the sign bit of an
// int. Bytes 44 AC 00 00 (hex) give 44100.
uint32_t le32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

bool format_supported(const wave_format_chunk &f, uint32_t size) {
    if (!(size == 40 || f.audio_format == 1) || f.num_channels > 2 || f.bits_per_sample > 16) return false;
    if (size == 18 && f.extra_params != 0) return false;
    // The 40-byte form names its real format in the extension, which must be 1 as well; 12 valid
    // bits in a 16-bit sample are refused.
    if (size == 40
        && (f.audio_format != 0xFFFE || f.extended_audio_format != 1 || f.valid_bits_per_sample != f.bits_per_sample)) {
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
    // The upper bound keeps the read below inside `out->format`.
    if (got < 4 || format_size > MAX_FORMAT_BYTES) return wave_header_error::invalid_format_size;
    // Fields that a short chunk does not reach stay 0, so a chunk of 14 bytes fails the check on
    // bits_per_sample.
    memset(&out->format, 0, sizeof out->format);
    got = read(ctx, 20, &out->format, format_size);
    if (got < 0) return wave_header_error::io;
    if (!format_supported(out->format, format_size)) return wave_header_error::format_not_supported;
    // 12 bytes of RIFF header and 8 of chunk header come before the format data, so a 16-byte
    // format puts the next chunk at 36. The 64-bit position cannot wrap when large chunk lengths
    // are added.
    uint64_t pos = 20 + format_size;
    for (;;) {
        uint8_t chunk[8];
        got = read(ctx, pos, chunk, sizeof chunk);
        // A file that ends without a "data" chunk stops the search here, as an io error.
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
