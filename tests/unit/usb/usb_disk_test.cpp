// The USB mass-storage disk operations over the internal drive on simulated flash: status and the drive
// claim, reads beyond the drive, which writes start auto-reload, and the FAT engine's cached sector
// following the host's writes.
#include <gtest/gtest.h>
#include <string.h>

#include "py/state.h"
#include "rtos/storage/disk_access.h"
#include "supervisor/reload.h"
#include "ports/zephyr-ondrel/supervisor/usb_disk.h"
#include "supervisor/filesystem.h"
#include "sim/devices/nor_flash.h"
#include "tests/unit/flash/flash_fixture.h"

namespace {
class UsbDisk : public ::testing::Test {
protected:
    disk_info *disk = &usb_msc_disk;
    const disk_operations *ops = usb_msc_disk.ops;

    fs_user_mount_t *drive = nullptr;

    // The internal drive on blank flash, or no drive.
    void power_up(bool present) {
        flash_power_up(true);
        ASSERT_EQ(filesystem_init(present, false), present);
        drive = filesystem_ondrel();
    }
    void SetUp() override {
        power_up(true);
        usb_disk = {false, false};
        autoreload_enable();
        autoreload_resume(0xFF);
        HV_STATE_THREAD(hv_pending_exception) = HV_OBJ_NULL;
        supervisor_set_run_reason(RUN_REASON_STARTUP);
    }

    void host_write(uint32_t sector, const uint8_t *buf) {
        ASSERT_EQ(ops->write(disk, buf, sector, 1), 0);
        ASSERT_EQ(ops->ioctl(disk, DISK_IOCTL_CTRL_SYNC, nullptr), 0);
    }
};

TEST_F(UsbDisk, StatusReportsMediaProtectionAndTheClaim) {
    struct {
        bool present, writable, lock_free;
        int status;
        bool locked;
    } cases[] = {
        {false, true, true, DISK_STATUS_NOMEDIA, false},
        {true, false, true, DISK_STATUS_WR_PROTECT, false},  // Python holds the drive writable
        {true, true, false, DISK_STATUS_WR_PROTECT, false},  // someone else claimed it
        {true, true, true, DISK_STATUS_OK, true},
    };
    for (const auto &c : cases) {
        usb_disk = {false, false};
        power_up(c.present);
        if (c.present) {
            // Not writable by USB: Python holds the drive (concurrent protection, not USB-writable).
            filesystem_set_concurrent_write_protection(drive, !c.writable);
            if (!c.lock_free) blockdev_lock(drive);
        }
        EXPECT_EQ(ops->status(disk), c.status) << c.present << c.writable << c.lock_free;
        EXPECT_EQ(usb_disk.locked, c.locked);
    }
}

TEST_F(UsbDisk, TheFirstClaimLastsAndIsNotRepeated) {
    ASSERT_EQ(ops->status(disk), DISK_STATUS_OK);
    EXPECT_FALSE(blockdev_lock(drive));  // the host holds the claim
    blockdev_unlock(drive);
    EXPECT_EQ(ops->status(disk), DISK_STATUS_OK);
    EXPECT_TRUE(blockdev_lock(drive));  // the status did not claim again
}

TEST_F(UsbDisk, ReadsWithinTheDriveSucceedAndBeyondItAnswerIoError) {
    uint8_t buf[2 * 512];
    const uint32_t n = disk_block_count();
    EXPECT_EQ(ops->read(disk, buf, 0, 1), 0);
    EXPECT_EQ(buf[510], 0x55);  // the partition table's signature
    EXPECT_EQ(ops->read(disk, buf, n - 1, 1), 0);
    EXPECT_EQ(ops->read(disk, buf, n - 1, 2), -5);
    EXPECT_EQ(ops->read(disk, buf, n, 1), -5);
    EXPECT_EQ(ops->read(disk, buf, 0xFFFFFFFFu, 2), -5);  // the sum must not wrap
    power_up(false);
    EXPECT_EQ(ops->read(disk, buf, 0, 1), -5);
}

TEST_F(UsbDisk, CapacityComesFromTheDriveAndUnknownIoctlsAreRefused) {
    uint32_t value = 0;
    EXPECT_EQ(ops->ioctl(disk, DISK_IOCTL_GET_SECTOR_COUNT, &value), 0);
    EXPECT_EQ(value, disk_block_count());
    EXPECT_EQ(ops->ioctl(disk, DISK_IOCTL_GET_SECTOR_SIZE, &value), 0);
    EXPECT_EQ(value, 512u);
    EXPECT_EQ(ops->ioctl(disk, DISK_IOCTL_CTRL_INIT, &value), -134);
    EXPECT_EQ(ops->ioctl(disk, DISK_IOCTL_GET_ERASE_BLOCK_SZ, &value), -134);
}

TEST_F(UsbDisk, WritingOnlyTheBootSectorDoesNotStartAutoReload) {
    uint8_t sector[512];
    ASSERT_EQ(ops->read(disk, sector, 0, 1), 0);
    host_write(0, sector);
    EXPECT_FALSE(autoreload_pending());
    EXPECT_EQ(HV_STATE_THREAD(hv_pending_exception), HV_OBJ_NULL);
}

TEST_F(UsbDisk, WritingFatOrDataStartsAutoReloadAtTheSynchronise) {
    const uint32_t targets[] = {drive->fatfs.fatbase, drive->fatfs.database + 3};
    for (uint32_t target : targets) {
        SetUp();
        uint8_t sector[512];
        ASSERT_EQ(ops->read(disk, sector, target, 1), 0);
        ASSERT_EQ(ops->write(disk, sector, target, 1), 0);
        // Until the host synchronises, auto-reload is held off.
        autoreload_trigger();
        EXPECT_FALSE(autoreload_pending()) << target;
        ASSERT_EQ(ops->ioctl(disk, DISK_IOCTL_CTRL_SYNC, nullptr), 0);
        EXPECT_TRUE(autoreload_pending()) << target;
        EXPECT_EQ(supervisor_get_run_reason(), RUN_REASON_AUTO_RELOAD);
        EXPECT_EQ(HV_STATE_THREAD(hv_pending_exception), HV_OBJ_FROM_PTR(&HV_STATE_VM(hv_reload_exception)));
        // The flag is consumed: a synchronise without a new write does not move the stamp again.
        EXPECT_FALSE(usb_disk.content_write);
    }
}

TEST_F(UsbDisk, AWriteTheFlashCannotTakeIsReportedToTheHost) {
    uint8_t sector[512];
    memset(sector, 0x5A, sizeof sector);
    const uint32_t target = drive->fatfs.database + 200;  // a page the flash cache does not hold
    nor_flash_fail_reads_from(1);
    EXPECT_EQ(ops->write(disk, sector, target, 1), -5);
    nor_flash_fail_reads_from(0);
    // The failed write still counts as the host's: the code reloads once the host synchronises.
    ASSERT_EQ(ops->ioctl(disk, DISK_IOCTL_CTRL_SYNC, nullptr), 0);
    EXPECT_TRUE(autoreload_pending());
    EXPECT_EQ(ops->write(disk, sector, target, 1), 0);  // the chip answers again
}

TEST_F(UsbDisk, TheEnginesCachedSectorFollowsTheHostsWrite) {
    FIL f;
    UINT written;
    ASSERT_EQ(f_open(&drive->fatfs, &f, "A.TXT", FA_WRITE | FA_CREATE_NEW), FR_OK);
    ASSERT_EQ(f_write(&f, "x", 1, &written), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    FILINFO info;
    ASSERT_EQ(f_stat(&drive->fatfs, "A.TXT", &info), FR_OK);
    // The engine now holds the directory sector with the entry in its window.
    uint32_t dir_sector = drive->fatfs.winsect;
    uint8_t sector[512];
    ASSERT_EQ(ops->read(disk, sector, dir_sector, 1), 0);
    uint8_t *entry = nullptr;
    for (int i = 0; i < 512; i += 32) {
        if (memcmp(sector + i, "A       TXT", 11) == 0) entry = sector + i;
    }
    ASSERT_NE(entry, nullptr);
    entry[0] = 'B';  // the host renames the file
    host_write(dir_sector, sector);
    EXPECT_EQ(f_stat(&drive->fatfs, "B.TXT", &info), FR_OK);
    EXPECT_EQ(f_stat(&drive->fatfs, "A.TXT", &info), FR_NO_FILE);
}

TEST_F(UsbDisk, AWriteToSectorZeroLeavesTheCacheAlone) {
    // The engine's window may hold sector 0 (the partition table it read while mounting); the host's copy
    // of sector 0 is not taken over.
    drive->fatfs.winsect = 0;
    memset(drive->fatfs.win, 0xA5, sizeof drive->fatfs.win);
    uint8_t sector[512] = {};
    host_write(0, sector);
    EXPECT_EQ(drive->fatfs.win[0], 0xA5);
}
}  // namespace
