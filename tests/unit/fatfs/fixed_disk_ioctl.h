// The engine's control requests on a test disk of `sectors` blocks of 512 bytes that needs no start-up and
// answers `status` (0, or STA_PROTECT for a write-protected one). Shared by the unit tests' image disk and
// the fuzz target's overlay disk.
#pragma once

#include "lib/fatfs/diskio.h"

inline DRESULT fixed_disk_ioctl(BYTE cmd, void *buff, DWORD sectors, DSTATUS status) {
    switch (cmd) {
        case CTRL_SYNC:
            return RES_OK;
        case GET_SECTOR_COUNT:
            *(DWORD *)buff = sectors;
            return RES_OK;
        case GET_SECTOR_SIZE:
            *(WORD *)buff = 512;
            return RES_OK;
        case GET_BLOCK_SIZE:
            *(DWORD *)buff = 1;
            return RES_OK;
        case IOCTL_INIT:
        case IOCTL_STATUS:
            *(DSTATUS *)buff = status;
            return RES_OK;
    }
    return RES_PARERR;
}
