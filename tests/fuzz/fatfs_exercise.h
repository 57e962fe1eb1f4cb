// Drives the FAT engine over a volume that may be damaged in any way: mounts it, walks and reads
// everything (bounded), then creates, writes, renames and removes. Shared by the fuzz target and the
// damaged-volume unit tests. The disk is a base image with a copy-on-write overlay, so large base
// volumes cost nothing to reset.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <vector>

#include "lib/fatfs/ff.h"

struct OverlayDisk {
    const uint8_t *base = nullptr;  // base image (may be shorter than `sectors`: the rest reads as 0)
    size_t base_len = 0;
    uint32_t sectors = 0;
    std::map<uint32_t, std::vector<uint8_t>> changed;  // sectors written or patched

    void read(uint32_t sector, uint8_t *out) const;
    void write(uint32_t sector, const uint8_t *in);
    // Overwrites bytes at a byte offset (patches land in the overlay).
    void patch(uint64_t offset, const uint8_t *bytes, size_t n);
    // Makes this the disk of `fs` (before f_mount or f_mkfs).
    void attach(FATFS &fs);
};

struct ExerciseReport {
    int files_read = 0;
    int dirs_listed = 0;
    FRESULT mount = FR_OK;
    bool bad_result = false;  // some call answered a value outside FRESULT
};

// Runs the whole exercise on a volume of the disk. `writes` also tries changes.
ExerciseReport exercise_volume(OverlayDisk &disk, BYTE part, bool writes);

// Builds a formatted, populated base image of the given type (FS_FAT12 .. FS_EXFAT) in `out`.
bool make_base_image(BYTE type, std::vector<uint8_t> &out);
