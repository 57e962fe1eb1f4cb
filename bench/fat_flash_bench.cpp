// FAT on the board's flash: sequential write and read of a 1 MiB file through the FAT engine and the
// internal drive's block device over the simulated MX25R6435F, with the flash operations it costs.
// Host time is what the simulation takes; the chip's time is modelled from its operation counts:
//   4 KiB sector erase: 240 ms at most (datasheet maximum); 40 ms typical (assumed)
//   256-byte page program: 4 ms at most, 0.85 ms typical (assumed)
//   read over QSPI: 16 MB/s (32 MHz quad I/O, assumed)
// The reference figures are the chip's own limits for the same data: programming 1 MiB into erased
// flash (no erases), and erasing each 4 KiB sector once before programming it (256 erases per MiB).
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <vector>

#include "lib/fatfs/ff.h"
#include "ports/zephyr-ondrel/supervisor/internal_flash.h"
#include "sim/devices/nor_flash.h"
#include "supervisor/filesystem.h"
#include "supervisor/flash.h"
#include "supervisor/port.h"

namespace {


double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

constexpr double ERASE_MAX = 0.240, ERASE_TYP = 0.040, PROGRAM_MAX = 0.004, PROGRAM_TYP = 0.00085;
constexpr double READ_RATE = 16e6;

struct Chip {
    double typ, max;
};

// Chip time of the operations since the last reset of the counters.
Chip chip_time(const nor_flash_stats &s) {
    double pages = (double)s.programmed_bytes / 256.0;
    double read = (double)s.read_bytes / READ_RATE;
    return {s.erases * ERASE_TYP + pages * PROGRAM_TYP + read, s.erases * ERASE_MAX + pages * PROGRAM_MAX + read};
}

void report(const char *what, double host_s, const nor_flash_stats &s, double mib) {
    Chip c = chip_time(s);
    printf(
        "%-44s host %7.1f MiB/s | chip %6.3f s typ (%6.1f KiB/s), %7.3f s max | %5llu erases (%6.1f per MiB), "
        "%6llu programs\n",
        what, mib / host_s, c.typ, mib * 1024 / c.typ, c.max, (unsigned long long)s.erases, (double)s.erases / mib,
        (unsigned long long)s.programs);
}

}  // namespace

// The FAT disk operations are the firmware's, over the internal drive's record.

int main() {
    port_heap_init();
    nor_flash_attach(nullptr);
    supervisor_flash_init();
    static fs_user_mount_t drive;
    supervisor_flash_init_vfs(&drive);
    static FATFS fs;
    fs.disk = &fat_vfs_disk_ops;
    fs.drv = &drive;
    fs.part = 1;
    BYTE work[512];
    if (f_mkfs(&fs, FM_ANY, 0, work, sizeof work) != FR_OK || f_mount(&fs) != FR_OK) {
        printf("fat_flash_bench: format failed\n");
        return 1;
    }
    const size_t size = 1u << 20;
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; i++) data[i] = (uint8_t)(i * 131 + (i >> 9));
    printf("fat_flash_bench: 1 MiB file, FAT%d with %u-byte clusters on the 8 MiB QSPI flash\n",
        fs.fs_type == FS_FAT16   ? 16
        : fs.fs_type == FS_FAT12 ? 12
                                 : 32,
        fs.csize * 512u);

    struct Run {
        const char *what;
        BYTE mode;
        bool sync_each;
    };
    const Run runs[] = {
        {"write 1 MiB (4 KiB writes) into fresh flash", FA_WRITE | FA_CREATE_ALWAYS, false},
        {"create it again (next clusters still erased)", FA_WRITE | FA_CREATE_ALWAYS, false},
        {"overwrite 1 MiB in place (erase + rewrite)", FA_WRITE | FA_OPEN_EXISTING, false},
        {"write 1 MiB as 4 KiB appends, synced each", FA_WRITE | FA_CREATE_ALWAYS, true},
    };
    const UINT chunk = 4096;
    UINT bw, br;
    FIL f;
    for (const Run &r : runs) {
        if (r.sync_each) f_unlink(&fs, "/bench.bin");
        nor_flash_reset_stats();
        double t0 = now();
        if (f_open(&fs, &f, "/bench.bin", r.mode) != FR_OK) return 1;
        for (size_t at = 0; at < size; at += chunk) {
            if (f_write(&f, data.data() + at, chunk, &bw) != FR_OK || bw != chunk) return 1;
            if (r.sync_each) f_sync(&f);
        }
        f_close(&f);
        supervisor_flash_flush();
        report(r.what, now() - t0, nor_flash_get_stats(), 1.0);
    }
    nor_flash_reset_stats();
    double t0 = now();
    std::vector<uint8_t> back(size);
    if (f_open(&fs, &f, "/bench.bin", FA_READ) != FR_OK) return 1;
    for (size_t at = 0; at < size; at += 4096) f_read(&f, back.data() + at, 4096, &br);
    f_close(&f);
    double host = now() - t0;
    nor_flash_stats rs = nor_flash_get_stats();
    printf("%-44s host %7.1f MiB/s | chip %6.3f s (%6.1f KiB/s at 16 MB/s) | %s\n", "read 1 MiB (4 KiB reads)",
        1.0 / host, rs.read_bytes / READ_RATE, 1024.0 / (rs.read_bytes / READ_RATE),
        back == data ? "content ok" : "CONTENT DIFFERS");
    // The chip's limits for 1 MiB.
    double program_only_typ = 4096 * PROGRAM_TYP, program_only_max = 4096 * PROGRAM_MAX;
    double erase_program_typ = 256 * ERASE_TYP + program_only_typ,
           erase_program_max = 256 * ERASE_MAX + program_only_max;
    printf("%-44s chip %6.3f s typ (%6.1f KiB/s), %7.3f s max |     0 erases per MiB\n",
        "reference: program 1 MiB of erased flash", program_only_typ, 1024 / program_only_typ, program_only_max);
    printf("%-44s chip %6.3f s typ (%6.1f KiB/s), %7.3f s max |   256 erases per MiB\n",
        "reference: erase + program each 4 KiB", erase_program_typ, 1024 / erase_program_typ, erase_program_max);
    printf("reference: read 1 MiB at 16 MB/s: %.3f s\n", (double)size / READ_RATE);
    internal_flash_stats st = internal_flash_get_stats();
    printf(
        "drive: %u page rewrites, %u blocks written straight into erased flash\n", st.page_rewrites, st.direct_writes);
    return 0;
}
