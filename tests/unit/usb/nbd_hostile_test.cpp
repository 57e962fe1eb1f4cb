// The NBD server against clients that break the protocol: truncated and oversized messages, lengths that
// point past the data, requests beyond the export, and random byte streams after valid prefixes. The
// server must answer what it can, end the connection, and never touch memory outside its buffers (run
// under the sanitizer build to see the latter).
#include <gtest/gtest.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "sim/rtos/nbd_server.h"

namespace {
constexpr uint32_t sectors = 64;
std::vector<uint8_t> disk(sectors * 512);

bool open_export(void *, uint32_t *size, uint64_t *count, bool *ro, const char **) {
    *size = 512;
    *count = sectors;
    *ro = false;
    return true;
}
int read_sectors(void *, uint8_t *buf, uint64_t sector, uint32_t n) {
    if (sector + n > sectors) return 5;
    memcpy(buf, &disk[sector * 512], (size_t)n * 512);
    return 0;
}
int write_sectors(void *, const uint8_t *buf, uint64_t sector, uint32_t n) {
    if (sector + n > sectors) return 5;
    memcpy(&disk[sector * 512], buf, (size_t)n * 512);
    return 0;
}
int flush(void *) { return 0; }
const nbd_export exp = {"DISK", "test disk", nullptr, open_export, read_sectors, write_sectors, flush};

std::string be16(uint16_t v) { return {(char)(v >> 8), (char)v}; }
std::string be32(uint32_t v) { return be16(v >> 16) + be16((uint16_t)v); }
std::string be64(uint64_t v) { return be32(v >> 32) + be32((uint32_t)v); }
std::string option(uint32_t opt, const std::string &data) {
    return "IHAVEOPT" + be32(opt) + be32((uint32_t)data.size()) + data;
}
std::string request(uint16_t type, uint64_t offset, uint32_t len, uint16_t flags = 0) {
    return be32(0x25609513) + be16(flags) + be16(type) + be64(7) + be64(offset) + be32(len);
}
const std::string client_flags = be32(1);
const std::string go = option(7, be32(0) + be16(0));

// Feeds `input` to a server as one client and answers the server's whole reply.
std::string serve(const std::string &input) {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::thread server([&] {
        nbd_serve_connection(fds[0], &exp);
        shutdown(fds[0], SHUT_RDWR);
    });
    std::thread writer([&] {
        size_t at = 0;
        while (at < input.size()) {
            ssize_t n = send(fds[1], input.data() + at, input.size() - at, MSG_NOSIGNAL);
            if (n <= 0) break;
            at += (size_t)n;
        }
        shutdown(fds[1], SHUT_WR);
    });
    std::string reply;
    char buf[4096];
    ssize_t n;
    while ((n = recv(fds[1], buf, sizeof buf, 0)) > 0) reply.append(buf, (size_t)n);
    writer.join();
    server.join();
    close(fds[0]);
    close(fds[1]);
    return reply;
}

TEST(NbdHostile, MalformedHandshakesEndTheConnection) {
    const std::string cases[] = {
        "",
        "\x00\x00",                                                 // truncated client flags
        be32(0x80),                                                 // unknown client flag
        client_flags + "IHAVEOPX" + be32(1) + be32(0),              // bad option magic
        client_flags + "IHAVEOPT" + be32(7) + be32(0xFFFFFFFF),     // absurd option length
        client_flags + "IHAVEOPT" + be32(7) + be32(100) + "short",  // data shorter than said
        client_flags + option(7, be32(1000) + be16(0)),             // name length beyond the option
        client_flags + option(7, be32(0) + be16(50)),               // more info requests than data
        client_flags + option(6, "x"),                              // INFO too short
        client_flags + option(1, "NOPE"),                           // EXPORT_NAME of no export
        client_flags + option(3, "data"),                           // LIST with data: refused, then EOF
        client_flags + option(2, ""),                               // ABORT
    };
    for (const std::string &c : cases) {
        std::string reply = serve(c);
        EXPECT_EQ(reply.substr(0, 8), "NBDMAGIC");
    }
}

// The simple replies' error fields, in order, of a transmission after GO.
std::vector<uint32_t> errors_after_go(const std::string &requests) {
    std::string reply = serve(client_flags + go + requests);
    std::vector<uint32_t> errors;
    size_t at = reply.find(be32(0x67446698));
    while (at != std::string::npos && at + 16 <= reply.size()) {
        const uint8_t *p = (const uint8_t *)reply.data() + at + 4;
        errors.push_back((uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]);
        at = reply.find(be32(0x67446698), at + 16);
    }
    return errors;
}

TEST(NbdHostile, RequestsOutsideTheExportAreRefusedAndTheSessionGoesOn) {
    const uint64_t size = sectors * 512;
    std::vector<uint32_t> errors =
        errors_after_go(request(0, size - 10, 20) + request(0, ~0ull - 5, 10) + request(1, size, 1) + "x"
                        + request(0, 0, 512, 0x40) + request(9, 0, 0) + request(3, 0, 0) + request(2, 0, 0));
    std::vector<uint32_t> want = {22, 22, 28, 22, 22, 0};
    EXPECT_EQ(errors, want);
}

TEST(NbdHostile, AnOversizedWriteEndsTheConnection) {
    std::vector<uint32_t> errors = errors_after_go(request(1, 0, NBD_MAX_PAYLOAD + 1) + request(3, 0, 0));
    EXPECT_TRUE(errors.empty());
}

TEST(NbdHostile, RandomStreamsAfterValidPrefixesAreSurvived) {
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    const std::string prefixes[] = {
        "", client_flags, client_flags + "IHAVEOPT", client_flags + go, client_flags + go + be32(0x25609513)};
    for (int round = 0; round < 300; round++) {
        std::string input = prefixes[next() % 5];
        size_t n = next() % 256;
        for (size_t i = 0; i < n; i++) input += (char)(next() >> 24);
        serve(input);
    }
}
}  // namespace
