// A card image on the host: reads and writes go straight to the file, so tools on the host (mtools,
// fsck.fat) see every block the card has taken.
#include "sim/devices/sd_card_image.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class file_image final : public sd_card_image {
public:
    file_image(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ~file_image() override { close(fd_); }
    uint64_t size() const override { return size_; }
    int read(uint64_t offset, uint8_t *buf, size_t len) override {
        return transfer(
            offset, len, [&](size_t done) { return pread64(fd_, buf + done, len - done, (off64_t)(offset + done)); });
    }
    int write(uint64_t offset, const uint8_t *buf, size_t len) override {
        return transfer(
            offset, len, [&](size_t done) { return pwrite64(fd_, buf + done, len - done, (off64_t)(offset + done)); });
    }

private:
    // Repeats `step` until `len` bytes are moved; a short file or an error answers -EIO.
    template <typename Step>
    int transfer(uint64_t offset, size_t len, Step step) {
        if (offset > size_ || len > size_ - offset) return -EINVAL;
        size_t done = 0;
        while (done < len) {
            ssize_t n = step(done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return -EIO;
            done += (size_t)n;
        }
        return 0;
    }

    int fd_;
    uint64_t size_;
};

}  // namespace

std::unique_ptr<sd_card_image> sd_card_image_open(const char *path, std::string *error) {
    // The board process is 32-bit: the large-file calls reach images beyond 2 GiB.
    int fd = open(path, O_RDWR | O_CLOEXEC | O_LARGEFILE);
    struct stat64 st;
    if (fd < 0 || fstat64(fd, &st) != 0) {
        *error = std::string(path) + ": " + strerror(errno);
        if (fd >= 0) close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = std::string(path) + ": not a file";
        close(fd);
        return nullptr;
    }
    return std::make_unique<file_image>(fd, (uint64_t)st.st_size);
}
