// A disk for the FAT engine tests: a file (usually a sparse image) read and written by sector, the disk of
// every volume attached to it.
#pragma once

#include <stdint.h>

#include <string>

#include "lib/fatfs/ff.h"
#include "tests/unit/fatfs/test_util.h"

struct TestDisk {
    int fd = -1;
    uint32_t sectors = 0;
    bool write_protected = false;
    long reads = 0, writes = 0;
    long fail_writes_after = -1;  // >= 0: writes fail once this many have been done

    bool open(const std::string &path, uint64_t bytes, bool create);  // create: a new zero-filled image
    void close();
    void attach(FATFS &fs);  // makes this the disk of `fs` (before f_mount or f_mkfs)
    ~TestDisk() { close(); }
};
