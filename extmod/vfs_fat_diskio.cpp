// The FAT engine's disk operations over a user mount. The context is the user-mount record; its block
// device does the work, natively or through Python calls.
#include <string.h>

#include "extmod/vfs_fat.h"
#include "extmod/vfs_system.h"
#include "lib/fatfs/diskio.h"
#include "py/hal.h"

namespace {

fs_user_mount_t *mount_of(void *drv) { return (fs_user_mount_t *)drv; }

DRESULT disk_read(void *drv, BYTE *buff, LBA_t sector, UINT count) {
    fs_user_mount_t *vfs = mount_of(drv);
    if (vfs == nullptr) {
        return RES_PARERR;
    }
    return hv_vfs_blockdev_read(&vfs->blockdev, sector, count, buff) == 0 ? RES_OK : RES_ERROR;
}

DRESULT disk_write(void *drv, const BYTE *buff, LBA_t sector, UINT count) {
    fs_user_mount_t *vfs = mount_of(drv);
    if (vfs == nullptr) {
        return RES_PARERR;
    }
    int ret = hv_vfs_blockdev_write(&vfs->blockdev, sector, count, buff);
    if (ret == -HV_EROFS) {
        return RES_WRPRT;
    }
    return ret == 0 ? RES_OK : RES_ERROR;
}

// What the engine asks of the device's state: initialised (or it has nothing to initialise), and
// write-protected when Python may not write the filesystem.
DSTATUS disk_status(fs_user_mount_t *vfs, bool initialise) {
    if (initialise) {
        int ret = hv_vfs_blockdev_ioctl(&vfs->blockdev, hv_vfs_blockdev_ioctl_t::INIT, 0);
        if (ret != 0 && ret != -HV_EOPNOTSUPP) {
            return STA_NOINIT;
        }
    }
    return filesystem_is_writable_by_python(vfs) ? 0 : STA_PROTECT;
}

DRESULT disk_ioctl(void *drv, BYTE cmd, void *buff) {
    fs_user_mount_t *vfs = mount_of(drv);
    if (vfs == nullptr) {
        return RES_PARERR;
    }
    switch (cmd) {
        case CTRL_SYNC: {
            int ret = hv_vfs_blockdev_sync(&vfs->blockdev);
            return ret == 0 || ret == -HV_EOPNOTSUPP ? RES_OK : RES_ERROR;
        }
        case GET_SECTOR_COUNT: {
            uint32_t blocks;
            *(DWORD *)buff = hv_vfs_blockdev_count(&vfs->blockdev, &blocks) == 0 ? blocks : 0;
            return RES_OK;
        }
        case GET_SECTOR_SIZE: {
            uint32_t bytes;
            WORD size = hv_vfs_blockdev_block_size(&vfs->blockdev, &bytes) == 0 ? (WORD)bytes : 512;
            *(WORD *)buff = size;
            vfs->blockdev.block_size = size;
            return RES_OK;
        }
        case GET_BLOCK_SIZE:
            *(DWORD *)buff = 1;
            return RES_OK;
        case IOCTL_INIT:
        case IOCTL_STATUS:
            *(DSTATUS *)buff = disk_status(vfs, cmd == IOCTL_INIT);
            return RES_OK;
        default:
            return RES_PARERR;
    }
}

// The board has no clock: every timestamp is 2016-09-01 16:43:34.
DWORD get_fattime(void *) { return 0x49218571; }

// A new volume's serial number: from the random source, else the first bytes of the processor's id.
DWORD make_volid(void *) {
    DWORD serial = 0;
    if (hv_hal_entropy((uint8_t *)&serial, sizeof serial)) {
        return serial;
    }
    uint8_t id[8] = {};
    port_get_device_id(id, sizeof id);
    memcpy(&serial, id, sizeof serial);
    return serial;
}

// A native disk's volume may be shared with other threads and its operations never raise, so it is
// locked. A Python device's methods run only on the interpreter's thread and may raise, which would leave
// the lock held: its volume is the interpreter's alone and takes none.
bool shared_volume(void *drv) { return drv != nullptr && (mount_of(drv)->blockdev.flags & BLOCKDEV_NATIVE) != 0; }
void disk_lock(void *drv) {
    if (shared_volume(drv)) filesystem_lock();
}
void disk_unlock(void *drv) {
    if (shared_volume(drv)) filesystem_unlock();
}

}  // namespace

const FF_DISK_OPS fat_vfs_disk_ops = {
    disk_read, disk_write, disk_ioctl, get_fattime, make_volid, disk_lock, disk_unlock};
