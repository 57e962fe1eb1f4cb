// The internal drive's block device: 512-byte blocks kept in the board's flash.
// The front (flash_read_blocks, flash_write_blocks, flash_ioctl and the rest of supervisor_flash_blockdev_ops)
// presents a disk whose block 0 is a made-up master boot record with one FAT partition starting at block 1;
// block n >= 1 is back-end block n - 1. The back end (supervisor_flash_*) is the port's, over the RTOS flash
// services.
//
// Error conventions: the back end answers 0 or 1 (error); the front is a block device and answers 0 or a
// negative error number (extmod/vfs_blockdev.h), turning every back-end error into -HV_EIO.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "extmod/vfs_blockdev.h"

// ---- Back end (block numbers of the back end) ----

// Finds the flash region for the drive (once; later calls do nothing) and finishes a page rewrite
// that a power loss interrupted.
void supervisor_flash_init(void);
uint32_t supervisor_flash_get_block_size(void);   // 512
uint32_t supervisor_flash_get_block_count(void);  // 0 without a usable region
// 0 success, 1 error (a block at or beyond the block count, or a flash failure).
uint32_t supervisor_flash_read_blocks(uint8_t *dest, uint32_t block, uint32_t num_blocks);
uint32_t supervisor_flash_write_blocks(const uint8_t *src, uint32_t block, uint32_t num_blocks);
// Puts every write since the last flush in place; 0 success, 1 error (then nothing was marked written).
uint32_t port_internal_flash_flush(void);
// Flushes and frees what the back end holds in RAM for writing (after every run); 0 or 1 as above.
uint32_t supervisor_flash_release_cache(void);

// ---- Front (block numbers of the disk: 0 is the partition table) ----

// The front's block-device operations; the context is not used. A read or write running past the last
// block answers -HV_EIO, as does a write starting at block 0 of more than one block (one block at 0
// answers 0 and changes nothing). Its ioctl offers INIT (finds the region) and DEINIT (flushes).
extern const hv_vfs_blockdev_ops_t supervisor_flash_blockdev_ops;
int flash_read_blocks(void *ctx, uint8_t *dest, uint32_t block, uint32_t num_blocks);
int flash_write_blocks(void *ctx, const uint8_t *src, uint32_t block, uint32_t num_blocks);
int flash_ioctl(void *ctx, hv_vfs_blockdev_ioctl_t op, uint32_t arg);
// Flushes the back end: 0, or -HV_EIO when the writes could not be put in place. After a success the
// periodic flush tick stops until the drive is written again; after a failure the drive stays dirty.
int supervisor_flash_flush(void);
