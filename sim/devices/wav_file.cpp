// The I2S codec's WAV file on the host (see wav_file.h): a 44-byte RIFF header with one "fmt " chunk of
// PCM format and the "data" chunk, whose sizes are rewritten after each append.
#include "sim/devices/wav_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

namespace {
constexpr size_t HEADER_BYTES = 44;
constexpr uint32_t CHANNELS = 2;
constexpr uint32_t BYTES_PER_FRAME = 4;
// The largest data chunk a RIFF size field can describe beside the header.
constexpr uint64_t MAX_DATA_BYTES = 0xFFFFFFFFu - (HEADER_BYTES - 8);

int fd = -1;
uint32_t rate = 0;
uint64_t data_bytes = 0;

void put_le(uint8_t *p, uint32_t v, size_t n) {
    for (size_t i = 0; i < n; i++) p[i] = (uint8_t)(v >> (8 * i));
}

int write_header() {
    uint8_t h[HEADER_BYTES];
    memcpy(h, "RIFF", 4);
    put_le(h + 4, (uint32_t)(HEADER_BYTES - 8 + data_bytes), 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    put_le(h + 16, 16, 4);
    put_le(h + 20, 1, 2);  // PCM
    put_le(h + 22, CHANNELS, 2);
    put_le(h + 24, rate, 4);
    put_le(h + 28, rate * BYTES_PER_FRAME, 4);
    put_le(h + 32, BYTES_PER_FRAME, 2);
    put_le(h + 34, 16, 2);
    memcpy(h + 36, "data", 4);
    put_le(h + 40, (uint32_t)data_bytes, 4);
    return pwrite(fd, h, sizeof h, 0) == (ssize_t)sizeof h ? 0 : -EIO;
}
}  // namespace

int wav_file_open(const char *path) {
    wav_file_close();
    fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return -errno;
    data_bytes = 0;
    rate = 0;
    int rc = write_header();
    if (rc != 0) wav_file_close();
    return rc;
}

bool wav_file_is_open(void) { return fd >= 0; }

void wav_file_set_rate(uint32_t r) {
    rate = r;
    if (fd >= 0) write_header();
}

int wav_file_append(const int16_t *samples, size_t frames) {
    if (fd < 0) return -EBADF;
    uint64_t bytes = (uint64_t)frames * BYTES_PER_FRAME;
    if (data_bytes + bytes > MAX_DATA_BYTES) return -EFBIG;
    // The board is little-endian like the host, so the samples are the file's bytes.
    const uint8_t *p = (const uint8_t *)samples;
    size_t left = (size_t)bytes;
    off_t at = (off_t)(HEADER_BYTES + data_bytes);
    while (left > 0) {
        ssize_t n = pwrite(fd, p, left, at);
        if (n <= 0) {
            int err = n < 0 ? -errno : -EIO;
            wav_file_close();
            return err;
        }
        p += n;
        at += n;
        left -= (size_t)n;
    }
    data_bytes += bytes;
    return write_header();
}

void wav_file_close(void) {
    if (fd >= 0) close(fd);
    fd = -1;
}
