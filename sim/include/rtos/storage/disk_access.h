// Disk access: named disks with sector operations, registered by their drivers and used by the RTOS's
// storage users (here: the USB mass-storage class). Sector numbers and counts are in the disk's sectors.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "rtos/device.h"

// Disk status values (answers of the status operation).
#define DISK_STATUS_OK 0x00
#define DISK_STATUS_UNINIT 0x01
#define DISK_STATUS_NOMEDIA 0x02
#define DISK_STATUS_WR_PROTECT 0x04

// ioctl commands. GET_SECTOR_COUNT and GET_SECTOR_SIZE and GET_ERASE_BLOCK_SZ fill a uint32_t.
#define DISK_IOCTL_GET_SECTOR_COUNT 1
#define DISK_IOCTL_GET_SECTOR_SIZE 2
#define DISK_IOCTL_GET_ERASE_BLOCK_SZ 4
#define DISK_IOCTL_CTRL_SYNC 5
#define DISK_IOCTL_CTRL_INIT 6
#define DISK_IOCTL_CTRL_DEINIT 7

struct disk_info;

// The operations of a disk; each answers 0 or a negative errno (status answers a DISK_STATUS_ value).
// A null entry is an operation the disk does not offer.
struct disk_operations {
    int (*init)(struct disk_info *disk);
    int (*status)(struct disk_info *disk);
    int (*read)(struct disk_info *disk, uint8_t *data_buf, uint32_t start_sector, uint32_t num_sector);
    int (*write)(struct disk_info *disk, const uint8_t *data_buf, uint32_t start_sector, uint32_t num_sector);
    int (*erase)(struct disk_info *disk, uint32_t start_sector, uint32_t num_sector);
    int (*ioctl)(struct disk_info *disk, uint8_t cmd, void *buff);
};

struct disk_info {
    struct disk_info *next;  // owned by the disk registry
    const char *name;
    const struct disk_operations *ops;
    const struct device *dev;  // may be null
};

// 0; -EINVAL without a name or operations; -EALREADY when a disk of that name is registered.
int disk_access_register(struct disk_info *disk);
// 0; -EINVAL when the disk is not registered.
int disk_access_unregister(struct disk_info *disk);
// Calls on the disk registered under `pdrv`: -ENODEV when there is none, -ENOTSUP (the host's) for an
// operation it does not offer.
int disk_access_init(const char *pdrv);
int disk_access_status(const char *pdrv);
int disk_access_read(const char *pdrv, uint8_t *data_buf, uint32_t start_sector, uint32_t num_sector);
int disk_access_write(const char *pdrv, const uint8_t *data_buf, uint32_t start_sector, uint32_t num_sector);
int disk_access_ioctl(const char *pdrv, uint8_t cmd, void *buf);
