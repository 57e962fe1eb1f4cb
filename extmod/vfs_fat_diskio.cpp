// The FAT engine's disk operations over a user mount. The context is the user-mount record; its block
// device does the work, natively or through Python calls.
#include <string.h>

#include "extmod/vfs_fat.h"
#include "lib/fatfs/diskio.h"
#include "py/runtime.h"
#include "shared-module/os/__init__.h"
#include "supervisor/filesystem.h"
#include "supervisor/flash.h"
#include "supervisor/port.h"

namespace {

DRESULT disk_read(void *drv, BYTE *buff, LBA_t sector, UINT count) {
    fs_user_mount_t *vfs = (fs_user_mount_t *)drv;
    if (vfs == nullptr) {
        return RES_PARERR;
    }
    return hv_vfs_blockdev_read(&vfs->blockdev, sector, count, buff) == 0 ? RES_OK : RES_ERROR;
}

DRESULT disk_write(void *drv, const BYTE *buff, LBA_t sector, UINT count) {
    fs_user_mount_t *vfs = (fs_user_mount_t *)drv;
    if (vfs == nullptr) {
        return RES_PARERR;
    }
    int ret = hv_vfs_blockdev_write(&vfs->blockdev, sector, count, buff);
    if (ret == -30) {
        return RES_WRPRT;
    }
    return ret == 0 ? RES_OK : RES_ERROR;
}

DRESULT disk_ioctl(void *drv, BYTE cmd, void *buff) {
    fs_user_mount_t *vfs = (fs_user_mount_t *)drv;
    if (vfs == nullptr) {
        return RES_PARERR;
    }
    switch (cmd) {
    case CTRL_SYNC:
        hv_vfs_blockdev_ioctl(&vfs->blockdev, BLOCKDEV_IOCTL_SYNC, 0);
        return RES_OK;
    case GET_SECTOR_COUNT: {
        hv_obj_t ret = hv_vfs_blockdev_ioctl(&vfs->blockdev, BLOCKDEV_IOCTL_BLOCK_COUNT, 0);
        *(DWORD *)buff = ret == hv_const_none ? 0 : (DWORD)hv_obj_get_int(ret);
        return RES_OK;
    }
    case GET_SECTOR_SIZE: {
        hv_obj_t ret = hv_vfs_blockdev_ioctl(&vfs->blockdev, BLOCKDEV_IOCTL_BLOCK_SIZE, 0);
        WORD size = ret == hv_const_none ? 512 : (WORD)hv_obj_get_int(ret);
        *(WORD *)buff = size;
        vfs->blockdev.block_size = size;
        return RES_OK;
    }
    case GET_BLOCK_SIZE:
        *(DWORD *)buff = 1;
        return RES_OK;
    case IOCTL_INIT:
    case IOCTL_STATUS: {
        DSTATUS stat = 0;
        if (cmd == IOCTL_INIT) {
            hv_obj_t ret = hv_vfs_blockdev_ioctl(&vfs->blockdev, BLOCKDEV_IOCTL_INIT, 0);
            if (ret != hv_const_none && !(hv_obj_is_small_int(ret) && hv_obj_get_int(ret) == 0)) {
                *(DSTATUS *)buff = STA_NOINIT;
                return RES_OK;
            }
        }
        if (!filesystem_is_writable_by_python(vfs)) {
            stat = STA_PROTECT;
        }
        *(DSTATUS *)buff = stat;
        return RES_OK;
    }
    default:
        return RES_PARERR;
    }
}

// The board has no clock: every timestamp is 2016-09-01 16:43:34.
DWORD get_fattime(void *) {
    return 0x49218571;
}

// A new volume's serial number: from the random source, else the first bytes of the processor's id.
DWORD make_volid(void *) {
    DWORD serial = 0;
    if (common_hal_os_urandom((uint8_t *)&serial, sizeof serial)) {
        return serial;
    }
    uint8_t id[8] = {};
    port_get_device_id(id, sizeof id);
    memcpy(&serial, id, sizeof serial);
    return serial;
}

}  // namespace

const FF_DISK_OPS fat_vfs_disk_ops = {disk_read, disk_write, disk_ioctl, get_fattime, make_volid};
