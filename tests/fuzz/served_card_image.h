// The SD card image reader (sim/devices/sd_card_image) as the fuzz targets that read wiring files link it
// instead: the one image there is, "card.img" (beside a wiring file in the folder "card", or as a request
// names it), holds 64 MiB of zeros and forgets what is written; every other path does not exist. So no
// input reaches the host's files. Included by one source of a target.
#pragma once

#include <string.h>

#include <memory>
#include <string>

#include "sim/devices/sd_card_image.h"

namespace {
class zero_image : public sd_card_image {
public:
    uint64_t size() const override { return 64ull << 20; }
    int read(uint64_t, uint8_t *buf, size_t len) override {
        memset(buf, 0, len);
        return 0;
    }
    int write(uint64_t, const uint8_t *, size_t) override { return 0; }
};
}  // namespace

std::unique_ptr<sd_card_image> sd_card_image_open(const char *path, std::string *error) {
    if (strcmp(path, "card.img") == 0 || strcmp(path, "card/card.img") == 0) return std::make_unique<zero_image>();
    *error = std::string(path) + ": No such file or directory";
    return nullptr;
}
