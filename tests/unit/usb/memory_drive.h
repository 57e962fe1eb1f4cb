// A FAT volume in memory standing in for the internal drive, as the USB disk operations reach it through
// the drive hooks: block 0 is a partition table, the FAT volume starts at block 1.
#pragma once

#include <stdint.h>

#include <vector>

#include "lib/fatfs/ff.h"

struct memory_drive {
    static constexpr uint32_t sectors = 4096;  // 2 MiB
    std::vector<uint8_t> data = std::vector<uint8_t>(sectors * 512, 0);
    FATFS fs{};
    bool present = true;
    bool writable_by_usb = true;
    bool lock_free = true;
    int lock_calls = 0;
    int sync_calls = 0;

    // Writes the partition table, formats and mounts the volume.
    void format_and_mount();
};

extern memory_drive test_drive;
