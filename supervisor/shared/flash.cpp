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

int flash_read_blocks(void *ctx, uint8_t *dest, uint32_t block, uint32_t num_blocks) {
    (void)ctx;
    if (num_blocks == 0) return 0;
    uint32_t failed;
    if (block == 0) {
        build_partition_table(dest);
        failed = num_blocks > 1 ? supervisor_flash_read_blocks(dest + 512, 0, num_blocks - 1) : 0;
    } else {
        failed = supervisor_flash_read_blocks(dest, block - 1, num_blocks);
    }
    return failed ? -HV_EIO : 0;
}

int flash_write_blocks(void *ctx, const uint8_t *src, uint32_t block, uint32_t num_blocks) {
    (void)ctx;
    if (block == 0) return num_blocks > 1 ? -HV_EIO : 0;
    if (!filesystem_dirty) {
        filesystem_dirty = true;
        supervisor_enable_tick();
    }
    return supervisor_flash_write_blocks(src, block - 1, num_blocks) ? -HV_EIO : 0;
}

int supervisor_flash_flush(void) {
    if (port_internal_flash_flush() != 0) return -HV_EIO;
    if (filesystem_dirty) supervisor_disable_tick();
    filesystem_dirty = false;
    return 0;
}

int flash_ioctl(void *ctx, hv_vfs_blockdev_ioctl_t op, uint32_t arg) {
    (void)ctx;
    (void)arg;
    switch (op) {
        case hv_vfs_blockdev_ioctl_t::INIT:
            supervisor_flash_init();
            return 0;
        case hv_vfs_blockdev_ioctl_t::DEINIT:
            return supervisor_flash_flush();
        default:
            return -HV_EOPNOTSUPP;
    }
}

namespace {

int flash_sync(void *) { return supervisor_flash_flush(); }

int flash_count(void *, uint32_t *blocks) {
    *blocks = supervisor_flash_get_block_count() + 1;
    return 0;
}

int flash_block_size(void *, uint32_t *bytes) {
    *bytes = supervisor_flash_get_block_size();
    return 0;
}

}  // namespace

const hv_vfs_blockdev_ops_t supervisor_flash_blockdev_ops = {
    flash_read_blocks, flash_write_blocks, flash_sync, flash_count, flash_block_size, flash_ioctl};

// The internal drive's filesystem record: a VfsFat over this device, whose FAT volume is found through the
// partition table (partition 1).
void supervisor_flash_init_vfs(fs_user_mount_t *vfs) {
    vfs->base.type = &hv_fat_vfs_type;
    vfs->blockdev.block_size = supervisor_flash_get_block_size();
    hv_vfs_blockdev_init_native(&vfs->blockdev, &supervisor_flash_blockdev_ops, &vfs->blockdev);
    fat_vfs_attach_disk(vfs);
    vfs->fatfs.part = 1;
}
