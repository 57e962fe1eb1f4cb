// The FAT engine's disk callbacks over the internal drive's block device (as the firmware's disk glue
// does it, without the interpreter): the drive handle is not used, sync flushes the flash cache.
#include "lib/fatfs/diskio.h"
#include "supervisor/flash.h"

DRESULT disk_read(void *drv, BYTE *buff, LBA_t sector, UINT count) {
    if (!drv) return RES_PARERR;
    return flash_read_blocks(drv, buff, sector, count) == 0 ? RES_OK : RES_ERROR;
}

DRESULT disk_write(void *drv, const BYTE *buff, LBA_t sector, UINT count) {
    if (!drv) return RES_PARERR;
    return flash_write_blocks(drv, buff, sector, count) == 0 ? RES_OK : RES_ERROR;
}

DRESULT disk_ioctl(void *drv, BYTE cmd, void *buff) {
    if (!drv) return RES_PARERR;
    uint32_t v = 0;
    switch (cmd) {
    case CTRL_SYNC: flash_ioctl(drv, BLOCKDEV_IOCTL_SYNC, 0, &v); return RES_OK;
    case GET_SECTOR_COUNT: flash_ioctl(drv, BLOCKDEV_IOCTL_BLOCK_COUNT, 0, &v); *(DWORD *)buff = v; return RES_OK;
    case GET_SECTOR_SIZE: *(WORD *)buff = 512; return RES_OK;
    case GET_BLOCK_SIZE: *(DWORD *)buff = 1; return RES_OK;
    case IOCTL_INIT: flash_ioctl(drv, BLOCKDEV_IOCTL_INIT, 0, &v); *(DSTATUS *)buff = 0; return RES_OK;
    case IOCTL_STATUS: *(DSTATUS *)buff = 0; return RES_OK;
    }
    return RES_PARERR;
}

DWORD get_fattime(void) { return 0x49218571; }
DWORD make_volid(void) { return 0x0DD4E1u; }
