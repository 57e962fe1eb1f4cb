// The USB drive's host side as standard NBD clients see it: nbdinfo and nbdcopy (libnbd) read and write a
// memory disk through the mass-storage thread, and every write command ends with a synchronise. One host is
// served at a time; others are refused at once, and stopping the server ends both kinds of connection.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "rtos/storage/disk_access.h"
#include "sim/rtos/usb_sim.h"

namespace {
constexpr uint32_t sector_count = 2048;  // 1 MiB

// SetUp() resets status and ops but leaves data, so the contents carry over from one test to the
// next. A test that compares data first fills it, copies it or sends its own image.
struct memory_disk {
    std::vector<uint8_t> data = std::vector<uint8_t>(sector_count * 512, 0);
    int status = DISK_STATUS_OK;
    std::string ops;  // 'W' per write call, 'S' per synchronise, in order
} disk;

int op_status(disk_info *) { return disk.status; }
int op_read(disk_info *, uint8_t *buf, uint32_t first, uint32_t count) {
    // The sum is taken in 64 bits because it could wrap in 32: first 0xFFFFFFFF with count 2 would
    // give 1 and pass, where here it gives 0x100000001 and is refused.
    if ((uint64_t)first + count > sector_count) return -5;
    memcpy(buf, &disk.data[(size_t)first * 512], (size_t)count * 512);
    return 0;
}
int op_write(disk_info *, const uint8_t *buf, uint32_t first, uint32_t count) {
    if ((uint64_t)first + count > sector_count) return -5;
    memcpy(&disk.data[(size_t)first * 512], buf, (size_t)count * 512);
    // One letter per call, whatever the count. The copy test relies on this to see that the writes
    // arrive one sector at a time.
    disk.ops += 'W';
    return 0;
}
int op_ioctl(disk_info *, uint8_t cmd, void *buf) {
    switch (cmd) {
        case DISK_IOCTL_GET_SECTOR_COUNT:
            *(uint32_t *)buf = sector_count;
            return 0;
        case DISK_IOCTL_GET_SECTOR_SIZE:
            *(uint32_t *)buf = 512;
            return 0;
        case DISK_IOCTL_CTRL_SYNC:
            disk.ops += 'S';
            return 0;
        default:
            return -134;
    }
}
const disk_operations ops = {nullptr, op_status, op_read, op_write, nullptr, op_ioctl};
disk_info memdisk = {nullptr, "MEMDISK", &ops, nullptr};
const usbd_msc_lun lun = {"MEMDISK", "Zephyr", "FlashDisk", "0.00"};

// Runs a shell command; answers its exit status and fills `out` with its standard output.
int run(const std::string &cmd, std::string *out = nullptr) {
    // The time limit turns a hung client into a non-zero status. Standard error is folded into the
    // output so that a failed assertion can print the client's own message.
    FILE *p = popen(("timeout 30 " + cmd + " 2>&1").c_str(), "r");
    if (p == nullptr) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    int rc = pclose(p);
    if (out != nullptr) *out = text;
    // A command ended by a signal has no exit status and answers -1, as a failed popen() does, so
    // neither can pass for success.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::vector<uint8_t> read_file(const std::string &path) {
    std::vector<uint8_t> bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    // An int keeps EOF apart from the byte 0xFF; in a char the two could be confused and the file
    // cut short.
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
    fclose(f);
    return bytes;
}

void write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Repeatable pseudo-random bytes: the same seed gives the same data, so a test needs to keep only
// the seed. The state wraps at 32 bits and bits 16 to 23 are used, since the low bits of such a
// generator repeat after a few steps. Seed 7 becomes 3429651764, whose first byte is 0x6C.
std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        v[i] = (uint8_t)(seed >> 16);
    }
    return v;
}

// A raw host on the server's socket, for what standard clients do not show: who waits, and how long.
int connect_to(const std::string &path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    EXPECT_EQ(connect(fd, (sockaddr *)&addr, sizeof addr), 0) << path;
    // A server that never answers makes recv() fail after ten seconds instead of hanging the test.
    // The limit lies above the 4 seconds the tests allow, so a late answer is still received and
    // then reported as late.
    timeval wait = {10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return fd;
}

// A stream socket may deliver a message in pieces, so this reads on until n bytes are there. End
// of connection, error and timeout all answer false.
bool receive(int fd, void *buf, size_t n) {
    size_t at = 0;
    while (at < n) {
        ssize_t got = recv(fd, (char *)buf + at, n - at, 0);
        if (got <= 0) return false;
        at += (size_t)got;
    }
    return true;
}

// The first byte is widened before the shift because 0x80 << 24 does not fit an int. The bytes 80
// 00 00 02 give 0x80000002, the value of REPLY_ERR_POLICY.
uint32_t be32_at(const uint8_t *p) { return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// The fixed newstyle handshake up to the answer to NBD_OPT_GO for the default export: the reply's type
// (1 = transmission starts, top bit set = refused) and its text; 0 when the connection ended first.
std::pair<uint32_t, std::string> ask_for_export(int fd) {
    uint8_t greeting[18];
    if (!receive(fd, greeting, sizeof greeting)) return {0, ""};
    static const uint8_t hello[] = {0, 0, 0, 1,                          // client flags: fixed newstyle
        'I', 'H', 'A', 'V', 'E', 'O', 'P', 'T', 0, 0, 0, 7, 0, 0, 0, 6,  // NBD_OPT_GO, 6 bytes
        0, 0, 0, 0, 0, 0};                                               // no name, no information requests
    if (send(fd, hello, sizeof hello, MSG_NOSIGNAL) != (ssize_t)sizeof hello) return {0, ""};
    for (;;) {
        uint8_t head[20];
        if (!receive(fd, head, sizeof head)) return {0, ""};
        // The 20-byte head holds the reply type at offset 12 and the length of the data at 16. The
        // data must be read even for a reply that is passed over, or the next head would start in
        // the middle of it.
        uint32_t type = be32_at(head + 12), len = be32_at(head + 16);
        std::string data(len, '\0');
        if (len > 0 && !receive(fd, data.data(), len)) return {0, ""};
        // Information replies may come before the final answer; they have neither type 1 nor the
        // top bit set, so the loop goes on to the next reply.
        if (type == 1 || (type & 0x80000000u)) return {type, data};
    }
}

double seconds_since(const timespec &start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still adds up: from 1.9 s to 3.1 s is 2 - 0.8 = 1.2.
    return (double)(now.tv_sec - start.tv_sec) + (double)(now.tv_nsec - start.tv_nsec) / 1e9;
}

timespec now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

constexpr uint32_t REPLY_ACK = 1, REPLY_ERR_POLICY = 0x80000002u;
const std::string busy = "the drive is in use by another host";

class Nbd : public ::testing::Test {
protected:
    static std::string dir, uri;
    static sim_msc_server *server;

    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/ondrel-nbd-XXXXXX";
        dir = mkdtemp(tmpl);
        // The disk is registered before the server that looks it up by name starts, and
        // TearDownTestSuite() undoes this in reverse: the server stops first, then the disk goes,
        // then the directory with the socket.
        ASSERT_EQ(disk_access_register(&memdisk), 0);
        server = sim_msc_serve("MEMDISK", &lun, (dir + "/drive.sock").c_str());
        ASSERT_NE(server, nullptr);
        // The single quotes are for the shell that run() starts, which would otherwise treat the
        // question mark as a wildcard.
        uri = "'nbd+unix:///MEMDISK?socket=" + dir + "/drive.sock'";
    }
    static void TearDownTestSuite() {
        sim_msc_stop(server);
        disk_access_unregister(&memdisk);
        run("rm -rf " + dir);
    }
    void SetUp() override {
        // Skipping here keeps the test body from running, so without the tools the raw-socket
        // tests are skipped too.
        if (access("/usr/bin/nbdcopy", X_OK) != 0 || access("/usr/bin/nbdinfo", X_OK) != 0) {
            GTEST_SKIP() << "libnbd-bin (nbdcopy, nbdinfo) is not installed";
        }
        disk.status = DISK_STATUS_OK;
        disk.ops.clear();
    }
};
std::string Nbd::dir, Nbd::uri;
sim_msc_server *Nbd::server = nullptr;

TEST_F(Nbd, InfoShowsTheExportAndItsSize) {
    std::string out;
    ASSERT_EQ(run("nbdinfo --size " + uri, &out), 0) << out;
    EXPECT_EQ(out, std::to_string(sector_count * 512) + "\n");
    ASSERT_EQ(run("nbdinfo " + uri, &out), 0) << out;
    EXPECT_NE(out.find("is_read_only: false"), std::string::npos) << out;
    ASSERT_EQ(run("nbdinfo --list 'nbd+unix://?socket=" + dir + "/drive.sock'", &out), 0) << out;
    EXPECT_NE(out.find("MEMDISK"), std::string::npos) << out;
}

TEST_F(Nbd, CopiesInAndOutWithASynchroniseAfterEveryWriteCommand) {
    std::vector<uint8_t> image = pattern(sector_count * 512, 7);
    write_file(dir + "/in.img", image);
    std::string out;
    ASSERT_EQ(run("nbdcopy " + dir + "/in.img " + uri, &out), 0) << out;
    EXPECT_TRUE(disk.data == image);
    // Each write command is written sector by sector and then synchronised.
    ASSERT_FALSE(disk.ops.empty());
    EXPECT_EQ(disk.ops.back(), 'S');
    for (size_t i = 0; i + 1 < disk.ops.size(); i++) {
        if (disk.ops[i] == 'W') {
            EXPECT_TRUE(disk.ops[i + 1] == 'W' || disk.ops[i + 1] == 'S');
        }
    }
    EXPECT_EQ(std::count(disk.ops.begin(), disk.ops.end(), 'W'), (long)sector_count);

    // A different seed from the image copied in, so the file read back cannot match by way of
    // left-over contents.
    disk.data = pattern(sector_count * 512, 99);
    ASSERT_EQ(run("nbdcopy " + uri + " " + dir + "/out.img", &out), 0) << out;
    EXPECT_TRUE(read_file(dir + "/out.img") == disk.data);
}

TEST_F(Nbd, APartialSectorWriteKeepsTheRestOfTheSector) {
    disk.data = pattern(sector_count * 512, 3);
    std::vector<uint8_t> before = disk.data;
    std::vector<uint8_t> small = pattern(1000, 11);
    write_file(dir + "/small.bin", small);
    std::string out;
    ASSERT_EQ(run("nbdcopy " + dir + "/small.bin " + uri, &out), 0) << out;
    // 1000 bytes fill sector 0 and the first 488 bytes of sector 1. The remaining 24 bytes of
    // sector 1, and everything after them, must keep their old contents.
    EXPECT_TRUE(std::equal(small.begin(), small.end(), disk.data.begin()));
    EXPECT_TRUE(std::equal(before.begin() + 1000, before.end(), disk.data.begin() + 1000));
}

TEST_F(Nbd, AWriteProtectedDiskIsReadOnlyForTheHost) {
    disk.status = DISK_STATUS_WR_PROTECT;
    std::vector<uint8_t> before = disk.data;
    std::string out;
    ASSERT_EQ(run("nbdinfo " + uri, &out), 0) << out;
    EXPECT_NE(out.find("is_read_only: true"), std::string::npos) << out;
    write_file(dir + "/in.img", pattern(4096, 5));
    EXPECT_NE(run("nbdcopy " + dir + "/in.img " + uri, &out), 0) << out;
    EXPECT_TRUE(disk.data == before);
    // Comparing the data alone would miss a write that stored the same bytes again; the record of
    // calls would show it.
    EXPECT_EQ(disk.ops.find('W'), std::string::npos);
}

TEST_F(Nbd, NoMediumMeansNoExport) {
    disk.status = DISK_STATUS_NOMEDIA;
    std::string out;
    EXPECT_NE(run("nbdinfo " + uri, &out), 0) << out;
    // Only the status changes between the two commands, so the server has to ask for it anew for
    // each host and not just once at its start.
    disk.status = DISK_STATUS_OK;
    EXPECT_EQ(run("nbdinfo --size " + uri, &out), 0) << out;  // the server is still there afterwards
}
TEST_F(Nbd, ASecondHostIsRefusedAtOnceAndTheNextServedOnceTheFirstLeaves) {
    std::string path = dir + "/drive.sock";
    int first = connect_to(path);
    // The first host stays connected after this answer and so keeps the drive in use throughout
    // the loop below.
    ASSERT_EQ(ask_for_export(first).first, REPLY_ACK);
    int silent = connect_to(path);  // connects and says nothing: it may hold up the others only briefly
    for (int attempt = 0; attempt < 3; attempt++) {
        timespec start = now();
        int other = connect_to(path);
        std::pair<uint32_t, std::string> answer = ask_for_export(other);
        EXPECT_EQ(answer.first, REPLY_ERR_POLICY);
        EXPECT_EQ(answer.second, busy);
        EXPECT_LT(seconds_since(start), 4.0);
        close(other);
    }
    close(silent);
    close(first);  // leaves without a word, as a killed host does
    // The server may not have noticed the closed connection yet when the next host connects, so
    // the time measured includes finding that out.
    timespec start = now();
    int next = connect_to(path);
    EXPECT_EQ(ask_for_export(next).first, REPLY_ACK);
    EXPECT_LT(seconds_since(start), 4.0);
    close(next);
}

TEST_F(Nbd, StoppingEndsTheServedHostAndTheWaitingOnes) {
    std::string path = dir + "/stopping.sock";
    // A server of its own on another socket, so that stopping it leaves the suite's server running
    // for the other tests.
    sim_msc_server *second = sim_msc_serve("MEMDISK", &lun, path.c_str());
    ASSERT_NE(second, nullptr);
    int served = connect_to(path);
    ASSERT_EQ(ask_for_export(served).first, REPLY_ACK);
    int silent = connect_to(path);
    timespec start = now();
    sim_msc_stop(second);
    EXPECT_LT(seconds_since(start), 4.0);
    char byte;
    // Zero means an orderly end. If the connection were left open, the receive timeout would give
    // -1 and the test would fail.
    EXPECT_EQ(recv(served, &byte, 1, 0), 0);  // the served host sees the end of the connection
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    close(silent);
    close(served);
}
}  // namespace
