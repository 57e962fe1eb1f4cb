// Disk callbacks of the FAT engine. The engine declares them; the user of the library defines them.
// `drv` is FATFS::drv as the user set it.
#pragma once

#include "lib/fatfs/ff.h"

typedef BYTE DSTATUS;
#define STA_NOINIT 0x01  // the disk is not initialised
#define STA_NODISK 0x02
#define STA_PROTECT 0x04 // the disk is write-protected

typedef enum {
    RES_OK = 0,
    RES_ERROR,  // 1
    RES_WRPRT,  // 2 write-protected
    RES_NOTRDY, // 3
    RES_PARERR, // 4 bad parameter (or null drive)
} DRESULT;

// disk_ioctl commands.
#define CTRL_SYNC 0        // finish pending writes
#define GET_SECTOR_COUNT 1 // DWORD
#define GET_SECTOR_SIZE 2  // WORD; the engine needs 512
#define GET_BLOCK_SIZE 3   // DWORD, erase block in sectors
#define CTRL_TRIM 4
#define IOCTL_INIT 5       // DSTATUS: initialise the disk
#define IOCTL_STATUS 6     // DSTATUS

DRESULT disk_read(void *drv, BYTE *buff, LBA_t sector, UINT count);
DRESULT disk_write(void *drv, const BYTE *buff, LBA_t sector, UINT count);
DRESULT disk_ioctl(void *drv, BYTE cmd, void *buff);
DWORD get_fattime(void);  // FAT date (high 16 bits) and time (low 16 bits)
DWORD make_volid(void);   // serial number of a new volume
