// Fuzz target for the FAT engine: mounts and walks arbitrary volumes, then changes them.
// Input: byte 0 selects the volume. 0: the rest of the input is the disk image itself (at least 256
// sectors; what the input does not cover reads as zeros). 1..4: a
// populated FAT12, FAT16, FAT32 or exFAT volume made by the engine, patched by the rest of the input
// as records (3-byte offset into the volume's first 256 KiB, 1-byte length, bytes).
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "tests/fuzz/fatfs_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::vector<uint8_t> bases[5];
    static const uint32_t base_sectors[5] = {0, 200, 8400, 68000, 4096};
    static bool ready = false;
    if (!ready) {
        for (BYTE t = FS_FAT12; t <= FS_EXFAT; t++) make_base_image(t, bases[t]);
        ready = true;
    }
    if (size < 1) return 0;
    unsigned kind = data[0] % 5;
    OverlayDisk disk;
    if (kind == 0) {
        disk.base = data + 1;
        disk.base_len = size - 1;
        // At least 256 sectors: what lies beyond the input reads as zeros.
        disk.sectors = std::max<uint32_t>(256, (uint32_t)((size - 1 + 511) / 512));
        exercise_volume(disk, 0, true);
        return 0;
    }
    disk.base = bases[kind].data();
    disk.base_len = bases[kind].size();
    disk.sectors = base_sectors[kind];
    for (size_t at = 1; at + 4 <= size;) {
        uint32_t off = (uint32_t)data[at] | (uint32_t)data[at + 1] << 8 | (uint32_t)data[at + 2] << 16;
        size_t n = data[at + 3];
        at += 4;
        if (n > size - at) n = size - at;
        disk.patch(off % (256u << 10), data + at, n);
        at += n;
    }
    exercise_volume(disk, 0, true);
    return 0;
}
