// The front of the internal drive: a disk of 512-byte blocks whose block 0 is a master boot record
// made up here (one FAT partition, type 0x06, from block 1 to the end) and whose other blocks are
// the back end's, shifted by one.
#include "supervisor/flash.h"

#include <string.h>

#include "supervisor/filesystem.h"
#include "supervisor/shared/tick.h"

namespace {

// Set by the first write after a flush; the supervisor tick runs (for the periodic flush) while set.
bool filesystem_dirty = false;

void build_partition_table(uint8_t *dest) {
    memset(dest, 0, 512);
    uint32_t count = supervisor_flash_get_block_count();
    uint8_t *entry = dest + 446;
    uint8_t chs = count ? 0xFF : 0;
    entry[0] = 0x00;  // status
    entry[1] = entry[2] = entry[3] = chs;
    entry[4] = 0x06;  // FAT16 (the type the host expects for any FAT here)
    entry[5] = entry[6] = entry[7] = chs;
    const uint32_t first = 1;
    for (int i = 0; i < 4; i++) {
        entry[8 + i] = (uint8_t)(first >> (8 * i));
        entry[12 + i] = (uint8_t)(count >> (8 * i));
    }
    dest[510] = 0x55;
    dest[511] = 0xAA;
}

}  // namespace

uint32_t flash_read_blocks(void *ctx, uint8_t *dest, uint32_t block, uint32_t num_blocks) {
    (void)ctx;
    if (num_blocks == 0) return 0;
    if (block == 0) {
        build_partition_table(dest);
        if (num_blocks == 1) return 0;
        return supervisor_flash_read_blocks(dest + 512, 0, num_blocks - 1);
    }
    return supervisor_flash_read_blocks(dest, block - 1, num_blocks);
}

uint32_t flash_write_blocks(void *ctx, const uint8_t *src, uint32_t block, uint32_t num_blocks) {
    (void)ctx;
    if (block == 0) return num_blocks > 1 ? 1 : 0;
    if (!filesystem_dirty) {
        filesystem_dirty = true;
        supervisor_enable_tick();
    }
    return supervisor_flash_write_blocks(src, block - 1, num_blocks);
}

void supervisor_flash_flush(void) {
    port_internal_flash_flush();
    if (filesystem_dirty) supervisor_disable_tick();
    filesystem_dirty = false;
}

bool flash_ioctl(void *ctx, size_t op, size_t arg, uint32_t *value) {
    (void)ctx;
    (void)arg;
    *value = 0;
    switch (op) {
    case BLOCKDEV_IOCTL_INIT:
        supervisor_flash_init();
        return true;
    case BLOCKDEV_IOCTL_DEINIT:
    case BLOCKDEV_IOCTL_SYNC:
        supervisor_flash_flush();
        return true;
    case BLOCKDEV_IOCTL_BLOCK_COUNT:
        *value = supervisor_flash_get_block_count() + 1;
        return true;
    case BLOCKDEV_IOCTL_BLOCK_SIZE:
        *value = supervisor_flash_get_block_size();
        return true;
    default:
        return false;
    }
}

// The internal drive's filesystem record: a VfsFat over this device (native calls), whose FAT volume is
// found through the partition table (partition 1).
void supervisor_flash_init_vfs(fs_user_mount_t *vfs) {
    vfs->base.type = &hv_fat_vfs_type;
    vfs->blockdev.block_size = supervisor_flash_get_block_size();
    hv_vfs_blockdev_init_native(&vfs->blockdev, &vfs->blockdev, flash_read_blocks, flash_write_blocks, flash_ioctl);
    fat_vfs_attach_disk(vfs);
    vfs->fatfs.part = 1;
}
