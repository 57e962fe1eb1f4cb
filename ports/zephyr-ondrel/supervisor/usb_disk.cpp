// The mass-storage disk operations. They run on the RTOS's mass-storage thread and reach the drive
// through its block device, which serialises them with the interpreter's own accesses; they touch
// auto-reload only through its single-word operations. The block device's failures reach the RTOS as
// its -EIO.
#include "ports/zephyr-ondrel/supervisor/usb_disk.h"

#include <errno.h>
#include <string.h>

#include "extmod/vfs_system.h"
#include "rtos/errno.h"
#include "rtos/kernel.h"
#include "supervisor/reload.h"
#include "supervisor/filesystem.h"

usb_disk_state usb_disk = {false, false};

namespace {
constexpr uint32_t sector_size = 512;

int usb_disk_init(struct disk_info *) {
    printk("Initializing disk\n");
    return 0;
}

int usb_disk_status(struct disk_info *) {
    fs_user_mount_t *drive = filesystem_ondrel();
    if (drive == nullptr) {
        printk("Status: No media\n");
        return DISK_STATUS_NOMEDIA;
    }
    if (!filesystem_is_writable_by_usb(drive)) {
        printk("Status: Read-only\n");
        return DISK_STATUS_WR_PROTECT;
    }
    if (!usb_disk.locked && !blockdev_lock(drive)) {
        printk("Status: Locked\n");
        return DISK_STATUS_WR_PROTECT;
    }
    usb_disk.locked = true;
    return DISK_STATUS_OK;
}

uint32_t drive_sector_count(fs_user_mount_t *drive) {
    uint32_t count = 0;
    return hv_vfs_blockdev_count(&drive->blockdev, &count) == 0 ? count : 0;
}

int usb_disk_read(struct disk_info *, uint8_t *buf, uint32_t first, uint32_t count) {
    fs_user_mount_t *drive = filesystem_ondrel();
    if (drive == nullptr || (uint64_t)first + count > drive_sector_count(drive)) return -EIO;
    // A drive that fails to read must not hand the host stale buffer contents as data.
    filesystem_lock();
    int rc = hv_vfs_blockdev_read(&drive->blockdev, first, count, buf);
    filesystem_unlock();
    return rc != 0 ? -EIO : 0;
}

int usb_disk_write(struct disk_info *, const uint8_t *buf, uint32_t first, uint32_t count) {
    autoreload_suspend(AUTORELOAD_SUSPEND_USB);
    fs_user_mount_t *drive = filesystem_ondrel();
    if (drive == nullptr || count == 0) return 0;
    // The host's write lands between two calls of the engine, never inside one.
    filesystem_lock();
    bool written = hv_vfs_blockdev_write(&drive->blockdev, first, count, buf) == 0;
    // Even a failed write may have changed some blocks: the firmware's view is refreshed and the code
    // reloaded as after any host write, and the host is told of the failure.
    filesystem_note_host_write();
    FATFS *fs = &drive->fatfs;
    if (first >= fs->fatbase) usb_disk.content_write = true;
    // The engine's cached sector follows the host's change, so the firmware's view of the volume does not
    // go stale.
    if (written && fs->winsect == first && first != 0) memcpy(fs->win, buf, sector_size);
    filesystem_unlock();
    return written ? 0 : -EIO;
}

int usb_disk_ioctl(struct disk_info *, uint8_t cmd, void *buff) {
    fs_user_mount_t *drive = filesystem_ondrel();
    switch (cmd) {
        case DISK_IOCTL_GET_SECTOR_COUNT:
            *(uint32_t *)buff = drive != nullptr ? drive_sector_count(drive) : 0;
            return 0;
        case DISK_IOCTL_GET_SECTOR_SIZE: {
            uint32_t size;
            if (drive == nullptr || hv_vfs_blockdev_block_size(&drive->blockdev, &size) != 0) size = sector_size;
            *(uint32_t *)buff = size;
            return 0;
        }
        case DISK_IOCTL_CTRL_SYNC:
            if (drive != nullptr) hv_vfs_blockdev_sync(&drive->blockdev);
            autoreload_resume(AUTORELOAD_SUSPEND_USB);
            if (usb_disk.content_write) {
                autoreload_trigger();
                usb_disk.content_write = false;
            }
            return 0;
        default:
            printk("Unsupported disk ioctl %02x\n", cmd);
            return -RTOS_ENOTSUP;
    }
}

const disk_operations usb_disk_ops = {
    usb_disk_init, usb_disk_status, usb_disk_read, usb_disk_write, nullptr, usb_disk_ioctl};
}  // namespace

struct disk_info usb_msc_disk = {nullptr, "ONDREL", &usb_disk_ops, nullptr};
