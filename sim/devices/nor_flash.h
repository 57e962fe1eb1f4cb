// The board's external QSPI NOR flash (an MX25R6435F: 8 MiB, uniform 4 KiB erase pages, erased 0xFF),
// backed by an image file or by host memory. It keeps the part's rules: programming only clears bits,
// only an erase sets them, and a whole page at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "rtos/device.h"

constexpr size_t NOR_FLASH_SIZE = 8u * 1024 * 1024;
constexpr size_t NOR_FLASH_PAGE_SIZE = 4096;
constexpr size_t NOR_FLASH_PROGRAM_PAGE = 256;  // the chip's program buffer; writes may span several
constexpr uint8_t NOR_FLASH_ERASED = 0xFF;

// The device as the firmware sees it, through the flash driver interface.
extern const struct device nor_flash_device;

// Opens (creating blank, all 0xFF) the image file, or with null uses host memory. 0 or a negative errno;
// -EBUSY when a different image is already attached.
int nor_flash_attach(const char *image_path);
// Writes the contents to the image file now (it is also written at power-off).
void nor_flash_sync(void);
// Direct view of the contents, for tests and host-side tools.
uint8_t *nor_flash_contents(void);

// Wear and traffic since attach (or the last reset of the counters).
struct nor_flash_stats {
    uint64_t reads, read_bytes;
    uint64_t programs, programmed_bytes;
    uint64_t erases;  // pages erased
};
nor_flash_stats nor_flash_get_stats(void);
void nor_flash_reset_stats(void);

// Fault injection, for tests. Operations are the program and erase calls, counted from 1 after arming.
enum class nor_flash_fault {
    none,
    fail,        // the chosen operation fails with -EIO and changes nothing; later ones work
    cut_after,   // the chosen operation completes, then power is cut
    cut_during,  // power is cut halfway through the chosen operation (half programmed, page garbled)
};
void nor_flash_arm_fault(nor_flash_fault kind, uint64_t operation);
// Reads fail with -EIO from the `read`th read after this call (counted from 1) on, as from a chip that no
// longer answers; 0 disarms. Independent of the program and erase fault above.
void nor_flash_fail_reads_from(uint64_t read);
// After a cut every access fails with -EIO until the board is powered up again.
bool nor_flash_power_cut(void);
// Powers the chip up again after a cut (the contents stay as the cut left them) and disarms faults.
void nor_flash_power_up(void);
// Number of program and erase operations since the fault was armed.
uint64_t nor_flash_operations(void);
