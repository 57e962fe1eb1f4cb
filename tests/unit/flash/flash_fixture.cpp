/*
 * Power cycles for the drive tests: the chip is attached once per process, each power-up drops the
 * drive's RAM state before initialising it, and the block helpers read through the drive.
 */
#include "tests/unit/flash/flash_fixture.h"

#include <string.h>

#include "supervisor/port.h"

void flash_power_up(bool blank) {
    static bool attached = false;
    if (!attached) {
        port_heap_init();
        nor_flash_attach(nullptr);
        attached = true;
    }
    nor_flash_power_up();
    // Erased before supervisor_flash_init, so the drive starts from blank flash.
    if (blank) memset(nor_flash_contents(), NOR_FLASH_ERASED, NOR_FLASH_SIZE);
    port_internal_flash_power_off();
    nor_flash_reset_stats();
    supervisor_flash_init();
}

void flash_power_loss() { port_internal_flash_power_off(); }

std::vector<uint8_t> disk_read(uint32_t block, uint32_t count) {
    std::vector<uint8_t> v((size_t)count * 512);
    if (flash_read_blocks(nullptr, v.data(), block, count) != 0) return {};
    return v;
}

uint32_t disk_block_count() {
    uint32_t n = 0;
    supervisor_flash_blockdev_ops.count(nullptr, &n);
    return n;
}
