// A disk for the FAT engine tests: a file (usually a sparse image) read and written by sector.
// The disk callbacks of the engine are defined in test_disk.cpp and dispatch to the TestDisk in FATFS::drv.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "lib/fatfs/ff.h"

struct TestDisk {
    int fd = -1;
    uint32_t sectors = 0;
    bool write_protected = false;
    long reads = 0, writes = 0;
    long fail_writes_after = -1; // >= 0: writes fail once this many have been done

    bool open(const std::string &path, uint64_t bytes, bool create); // create: a new zero-filled image
    void close();
    ~TestDisk() { close(); }
};

// Deterministic file content: `n` bytes derived from `seed`.
std::vector<uint8_t> pattern(uint32_t seed, size_t n);
// A fresh temporary directory for a test, removed by the caller with remove_tree.
std::string make_temp_dir();
void remove_tree(const std::string &dir);
// Runs a shell command, answering its exit status and (if out) its output (stdout and stderr).
int run(const std::string &cmd, std::string *out = nullptr);
bool have_tool(const char *name);
