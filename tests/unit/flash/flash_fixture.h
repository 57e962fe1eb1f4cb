// A freshly powered board's flash for the internal drive tests: blank (or kept) simulated QSPI flash,
// the port allocator, and the drive's block device initialised as at power-up.
#pragma once

#include <stdint.h>

#include <vector>

#include "ports/zephyr-ondrel/supervisor/internal_flash.h"
#include "sim/devices/nor_flash.h"
#include "supervisor/flash.h"

// Powers the board up: blank erases the whole chip first. Afterwards the drive is initialised.
void flash_power_up(bool blank);
// Loses power now: the RAM state of the drive is gone, the chip keeps what it holds.
void flash_power_loss();

// Front-end helpers (disk block numbers: 0 is the partition table).
std::vector<uint8_t> disk_read(uint32_t block, uint32_t count = 1);
uint32_t disk_block_count();
