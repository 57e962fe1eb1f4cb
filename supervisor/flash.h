// The internal drive's block device: 512-byte blocks kept in the board's flash.
// The front (flash_read_blocks, flash_write_blocks, flash_ioctl) presents a disk whose block 0 is a
// made-up master boot record with one FAT partition starting at block 1; block n >= 1 is back-end
// block n - 1. The back end (supervisor_flash_*) is the port's, over the RTOS flash services.
#pragma once

#include <stddef.h>
#include <stdint.h>

// ---- Back end (block numbers of the back end) ----

// Finds the flash region for the drive (once; later calls do nothing) and finishes a page rewrite
// that a power loss interrupted.
void supervisor_flash_init(void);
uint32_t supervisor_flash_get_block_size(void);   // 512
uint32_t supervisor_flash_get_block_count(void);  // 0 without a usable region
// 0 success, 1 error (a block at or beyond the block count, or a flash failure).
uint32_t supervisor_flash_read_blocks(uint8_t *dest, uint32_t block, uint32_t num_blocks);
uint32_t supervisor_flash_write_blocks(const uint8_t *src, uint32_t block, uint32_t num_blocks);
// Writes the gathered page back to flash, keeping the RAM copy.
void port_internal_flash_flush(void);
// Writes back and frees the RAM copy (after every run).
void supervisor_flash_release_cache(void);

// ---- Front (block numbers of the disk: 0 is the partition table) ----

// Block-device ioctl operations.
enum {
    BLOCKDEV_IOCTL_INIT = 1,
    BLOCKDEV_IOCTL_DEINIT = 2,
    BLOCKDEV_IOCTL_SYNC = 3,
    BLOCKDEV_IOCTL_BLOCK_COUNT = 4,
    BLOCKDEV_IOCTL_BLOCK_SIZE = 5,
    BLOCKDEV_IOCTL_BLOCK_ERASE = 6,
};

// `ctx` is the block-device record; it is not used. 0 success, 1 error.
uint32_t flash_read_blocks(void *ctx, uint8_t *dest, uint32_t block, uint32_t num_blocks);
// A write starting at block 0 does nothing: one block answers success, more answer error.
uint32_t flash_write_blocks(void *ctx, const uint8_t *src, uint32_t block, uint32_t num_blocks);
// Sets *value (first 0); answers false for unsupported operations.
bool flash_ioctl(void *ctx, size_t op, size_t arg, uint32_t *value);
// Flushes the back end; the periodic flush tick stops until the drive is written again.
void supervisor_flash_flush(void);
