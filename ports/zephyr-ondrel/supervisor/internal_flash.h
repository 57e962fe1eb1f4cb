// The port's flash back end of the internal drive (declared in supervisor/flash.h), and what the
// board simulation and tests need beyond it.
//
// Layout of the region (uniform erase pages of the board's QSPI chip, from offset 0):
//   pages 0 .. N-3   the drive's blocks, 512 bytes each (block count = (N-2) * page size / 512)
//   page N-2         flush journal: 32-byte records, one per page rewrite
//   page N-1         scratch page: the new content of the page being rewritten
// A page is rewritten by staging its new content in the scratch page, recording (target page, CRC of
// the staged content) in the journal, erasing and programming the target, then marking the record
// done. At start-up a record that is not done and whose CRC matches the scratch page is finished, so a
// power loss between the erase and the rewrite no longer loses the page.
#pragma once

#include <stdint.h>

#include "supervisor/flash.h"

// Journal record layout (offsets in a 32-byte slot).
constexpr uint32_t FLASH_JOURNAL_MAGIC = 0x4A444E4F;  // "ONDJ"
constexpr uint32_t FLASH_JOURNAL_SLOT = 32;
constexpr uint32_t FLASH_JOURNAL_DONE_OFFSET = 20;  // 4 bytes: erased = pending, anything else = done

// Forgets everything held in RAM (cache, row flags, region), as losing power does; the next
// supervisor_flash_init starts afresh. For the simulated board's power cycle and for tests.
void port_internal_flash_power_off(void);

// Counters for tests and benchmarks.
struct internal_flash_stats {
    uint32_t page_rewrites;       // pages erased and rewritten by flushes
    uint32_t direct_writes;       // blocks written straight into erased flash
    uint32_t recovered_rewrites;  // interrupted rewrites finished at start-up
    uint32_t scratch_gathers;     // pages gathered in the scratch page for want of RAM
};
internal_flash_stats internal_flash_get_stats(void);
