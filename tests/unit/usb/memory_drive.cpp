// The memory drive, and the drive hooks and FAT engine callbacks over it.
#include "tests/unit/usb/memory_drive.h"

#include <string.h>

#include "supervisor/shared/hooks.h"

// Keeps one drive image in memory and serves it by two routes: the firmware's drive hooks and the
// FAT engine's disk callbacks. Both end in the same helpers, so what one side writes the other
// reads. The helpers go straight to test_drive, and the drive pointer passed in is ignored. Tests
// steer the hooks through its flags and read its counters; format_and_mount() has to run before
// the FAT volume is used.
memory_drive test_drive;

namespace {
int read_sectors(uint8_t *buf, uint32_t sector, uint32_t count) {
    // Widening first keeps the sum from wrapping: sector 0xFFFFFFFF with count 1 would come to 0
    // in 32 bits and pass.
    if ((uint64_t)sector + count > memory_drive::sectors) return RES_ERROR;
    memcpy(buf, &test_drive.data[(size_t)sector * 512], (size_t)count * 512);
    return RES_OK;
}

int write_sectors(const uint8_t *buf, uint32_t sector, uint32_t count) {
    if ((uint64_t)sector + count > memory_drive::sectors) return RES_ERROR;
    memcpy(&test_drive.data[(size_t)sector * 512], buf, (size_t)count * 512);
    return RES_OK;
}

int ioctl(uint8_t cmd, void *buf) {
    switch (cmd) {
        case CTRL_SYNC:
            test_drive.sync_calls++;
            return RES_OK;
        case GET_SECTOR_COUNT:
            *(DWORD *)buf = memory_drive::sectors;
            return RES_OK;
        case GET_SECTOR_SIZE:
            *(WORD *)buf = 512;
            return RES_OK;
        case GET_BLOCK_SIZE:
            *(DWORD *)buf = 1;
            return RES_OK;
        // Zero sets no status flag, so the engine finds the drive ready and writable whatever
        // present and writable_by_usb say.
        case IOCTL_INIT:
        case IOCTL_STATUS:
            *(DSTATUS *)buf = 0;
            return RES_OK;
        default:
            return RES_PARERR;
    }
}
}  // namespace

void memory_drive::format_and_mount() {
    std::fill(data.begin(), data.end(), 0);
    uint8_t *mbr = data.data();
    uint8_t *entry = mbr + 446;
    entry[4] = 0x06;
    uint32_t first = 1, count = sectors - 1;
    memcpy(entry + 8, &first, 4);
    memcpy(entry + 12, &count, 4);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    // The partition table has to be in place by now: with fs.part = 1, f_mkfs looks up entry 1
    // there to learn where the volume starts and how long it is.
    fs = FATFS{};
    fs.drv = this;
    fs.part = 1;
    uint8_t work[512];
    f_mkfs(&fs, FM_ANY, 0, work, sizeof work);
    f_mount(&fs);
}

// The drive hooks of the firmware, over the memory drive.
void *hook_internal_drive(void) { return test_drive.present ? &test_drive : nullptr; }
bool hook_drive_writable_by_usb(void *) { return test_drive.writable_by_usb; }
bool hook_blockdev_lock(void *) {
    // Refused attempts count too, and nothing is held: the answer follows lock_free alone.
    test_drive.lock_calls++;
    return test_drive.lock_free;
}
struct FATFS *hook_drive_fatfs(void *) { return &test_drive.fs; }
int hook_drive_disk_read(void *, uint8_t *buf, uint32_t sector, uint32_t count) { return read_sectors(buf, sector, count); }
int hook_drive_disk_write(void *, const uint8_t *buf, uint32_t sector, uint32_t count) {
    return write_sectors(buf, sector, count);
}
int hook_drive_disk_ioctl(void *, uint8_t cmd, void *buf) { return ioctl(cmd, buf); }

// The FAT engine's own callbacks reach the same memory.
DRESULT disk_read(void *, BYTE *buff, LBA_t sector, UINT count) { return (DRESULT)read_sectors(buff, sector, count); }
DRESULT disk_write(void *, const BYTE *buff, LBA_t sector, UINT count) {
    return (DRESULT)write_sectors(buff, sector, count);
}
DRESULT disk_ioctl(void *, BYTE cmd, void *buff) { return (DRESULT)ioctl(cmd, buff); }
DWORD get_fattime(void) { return 0x49218571; }
DWORD make_volid(void) { return 0x0DD4E1u; }
