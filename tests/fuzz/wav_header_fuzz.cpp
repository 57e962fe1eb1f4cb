// Fuzz target: arbitrary bytes as a WAV file through the header reader (shared-module/audiocore/wave_header),
// read from an exact-size copy so the sanitizer sees any read past the file. Every input ends in one of the
// reader's answers; a file it takes has a format the players can use. Crashes, hangs and sanitizer reports
// are findings.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "shared-module/audiocore/wave_header.h"

namespace {
struct memory_file {
    const uint8_t *data;
    size_t size;
};

int read_at(void *ctx, uint64_t offset, void *buf, uint32_t n) {
    const memory_file *f = (const memory_file *)ctx;
    if (offset >= f->size) return 0;
    size_t left = f->size - (size_t)offset;
    size_t got = n < left ? n : left;
    memcpy(buf, f->data + offset, got);
    return (int)got;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    uint8_t *copy = (uint8_t *)malloc(size > 0 ? size : 1);
    memcpy(copy, data, size);
    memory_file f = {copy, size};
    wave_header_t header;
    if (wave_header_parse(read_at, &f, &header) == wave_header_error::none) {
        const wave_format_chunk &fmt = header.format;
        if (fmt.num_channels < 1 || fmt.num_channels > 2 || fmt.sample_rate == 0
            || (fmt.bits_per_sample != 8 && fmt.bits_per_sample != 16) || header.data_start > size) {
            abort();
        }
    }
    free(copy);
    return 0;
}
