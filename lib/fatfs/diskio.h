// The disk under a FAT volume: the operations the engine reaches it through. The user of the library
// fills one FF_DISK_OPS per kind of disk and, before f_mount or f_mkfs, sets FATFS::disk to it and
// FATFS::drv to the context of that volume's disk; every operation is given FATFS::drv. The engine
// calls nothing by a global name.
//
// Error convention of the disk side: DRESULT. The engine turns any answer other than RES_OK into its
// own FRESULT (FR_DISK_ERR, FR_NOT_READY); it never sees an error number.
#pragma once

#include "lib/fatfs/ff.h"

typedef BYTE DSTATUS;
constexpr DSTATUS STA_NOINIT = 0x01;  // the disk is not initialised
constexpr DSTATUS STA_NODISK = 0x02;
constexpr DSTATUS STA_PROTECT = 0x04;  // the disk is write-protected

typedef enum {
    RES_OK = 0,
    RES_ERROR,   // 1
    RES_WRPRT,   // 2 write-protected
    RES_NOTRDY,  // 3
    RES_PARERR,  // 4 bad parameter (or null drive)
} DRESULT;

// ioctl commands, with what `buff` points at.
constexpr BYTE CTRL_SYNC = 0;         // nothing; finish pending writes
constexpr BYTE GET_SECTOR_COUNT = 1;  // DWORD
constexpr BYTE GET_SECTOR_SIZE = 2;   // WORD; the engine needs 512
constexpr BYTE GET_BLOCK_SIZE = 3;    // DWORD, erase block in sectors
constexpr BYTE CTRL_TRIM = 4;
constexpr BYTE IOCTL_INIT = 5;    // DSTATUS: initialise the disk
constexpr BYTE IOCTL_STATUS = 6;  // DSTATUS

typedef struct FF_DISK_OPS {
    // Reads `count` sectors from `sector` on. RES_OK; RES_ERROR the disk failed (or the sectors lie beyond
    // its end); RES_PARERR no disk behind `drv`.
    DRESULT (*read)(void *drv, BYTE *buff, LBA_t sector, UINT count);
    // Writes `count` sectors from `sector` on. RES_OK; RES_ERROR; RES_WRPRT the disk is read-only;
    // RES_PARERR no disk behind `drv`.
    DRESULT (*write)(void *drv, const BYTE *buff, LBA_t sector, UINT count);
    // One of the commands above. RES_OK; RES_PARERR an unknown command, or no disk behind `drv`.
    DRESULT (*ioctl)(void *drv, BYTE cmd, void *buff);
    DWORD (*fattime)(void *drv);  // FAT date (high 16 bits) and time (low 16 bits) of entries made or changed now
    DWORD (*volid)(void *drv);    // serial number of a new volume
    // Exclusive use of the volume for threads that share it: every call of the engine takes the lock
    // before it touches the volume, its window or an object on it, and gives it back before it returns; no
    // call takes it twice. Both null: the volume is used by one thread only.
    void (*lock)(void *drv);
    void (*unlock)(void *drv);
} FF_DISK_OPS;
