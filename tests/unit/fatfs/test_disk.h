// A disk for the FAT engine tests: a file (usually a sparse image) read and written by sector, the disk of
// every volume attached to it.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "lib/fatfs/ff.h"
#include "tests/unit/fatfs/test_util.h"

struct TestDisk {
    int fd = -1;
    uint32_t sectors = 0;
    bool write_protected = false;
    long reads = 0, writes = 0;
    long fail_writes_after = -1;  // >= 0: writes fail once this many have been done
    // With `locking` (set before attach) the volume has the disk's lock: a mutex whose holder, depth and
    // deepest nesting are kept, and the disk counts the reads and writes made without holding it.
    bool locking = false;
    std::mutex lock;
    std::atomic<std::thread::id> holder{};
    int depth = 0, deepest = 0;
    std::atomic<long> unlocked_access{0};

    bool open(const std::string &path, uint64_t bytes, bool create);  // create: a new zero-filled image
    void close();
    void attach(FATFS &fs);  // makes this the disk of `fs` (before f_mount or f_mkfs)
    ~TestDisk() { close(); }
};
