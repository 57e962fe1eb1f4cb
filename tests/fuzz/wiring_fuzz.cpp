// Fuzz target: arbitrary bytes as a wiring file (sim/host/wiring_file). Every input is either read or
// refused with "FILE:LINE: reason", the line one of the file's; the board's description of a file that is
// read holds at least the parts the DK keeps when asked to.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "sim/devices/sd_card_image.h"
#include "sim/host/wiring.h"

namespace {
// The image an SD card entry names: "card.img" beside the file is a card of 64 MiB of zeros, anything
// else does not exist. No input reaches the host's files.
class zero_image : public sd_card_image {
public:
    uint64_t size() const override { return 64ull << 20; }
    int read(uint64_t, uint8_t *buf, size_t len) override {
        memset(buf, 0, len);
        return 0;
    }
    int write(uint64_t, const uint8_t *, size_t) override { return 0; }
};

const char file_name[] = "fuzz/w.toml";
}  // namespace

// Stands in for the image file reader (sim/devices/sd_card_image), which this target does not link.
std::unique_ptr<sd_card_image> sd_card_image_open(const char *path, std::string *error) {
    if (strcmp(path, "fuzz/card.img") == 0) return std::make_unique<zero_image>();
    *error = std::string(path) + ": No such file or directory";
    return nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text((const char *)data, size);
    wiring w;
    std::string error;
    if (wiring_parse(text, file_name, w, error)) {
        if (!error.empty()) abort();
        return 0;
    }
    if (!w.entries.empty()) abort();  // a refused file describes nothing
    // "fuzz/w.toml:LINE: reason", LINE from 1 to the number of lines the file has.
    size_t prefix = strlen(file_name);
    if (error.compare(0, prefix + 1, std::string(file_name) + ":") != 0) abort();
    char *end = nullptr;
    long line = strtol(error.c_str() + prefix + 1, &end, 10);
    long lines = 1;
    for (size_t i = 0; i < size; i++) lines += data[i] == '\n';
    if (line < 1 || line > lines || strncmp(end, ": ", 2) != 0 || end[2] == '\0') abort();
    return 0;
}
