// The port's flash back end of the internal drive (declared in supervisor/flash.h), and what the
// board simulation and tests need beyond it.
//
// Layout of the region (uniform erase pages of the board's QSPI chip, from offset 0), with N pages:
//   pages 0 .. N-L-3   the drive's blocks, 512 bytes each (block count = (N-L-2) * page size / 512)
//   pages N-L-2 ..     the write log, L = FLASH_LOG_PAGES pages: its first block lists the drive block of
//                      each later one (32-bit little-endian, entry k for log block k; erased = unused)
//   page N-2           journal: 32-byte records
//   page N-1           scratch page: the new content of the page being rewritten
//
// A write to a block that is not erased in flash goes into the log, not into place. A flush commits
// the whole log at once: it records (log length, CRC of the log) in the journal, then rewrites every
// page the log touches, each one staged in the scratch page under a record of its own (target page,
// CRC of the staged content), and then marks the commit record done. At start-up a page record that
// is not done and whose CRC matches the scratch page is finished first, then a commit record that is
// not done and whose CRC matches the log is applied again, so after a power loss the writes between
// two flushes are either all in place or none (pages already in their new state are left alone).
#pragma once

#include <stdint.h>

#include "supervisor/flash.h"

// Journal record layout (offsets in a 32-byte slot): magic, target page or log length, CRC of the
// staged page or of the log, sequence number, CRC of the first 16 bytes, done word.
constexpr uint32_t FLASH_JOURNAL_MAGIC = 0x4A444E4F;  // "ONDJ": a page rewrite from the scratch page
constexpr uint32_t FLASH_COMMIT_MAGIC = 0x434E444F;   // "ONDC": a commit of the log
constexpr uint32_t FLASH_JOURNAL_SLOT = 32;
constexpr uint32_t FLASH_JOURNAL_DONE_OFFSET = 20;  // 4 bytes: erased = pending, anything else = done
constexpr uint32_t FLASH_LOG_PAGES = 16;
// Log blocks one commit can hold at most (one block of the log is its directory of block numbers).
constexpr uint32_t FLASH_LOG_MAX_BLOCKS = 127;

// Forgets everything held in RAM (log index, region), as losing power does; the next
// supervisor_flash_init starts afresh. For the simulated board's power cycle and for tests.
void port_internal_flash_power_off(void);

// Counters for tests and benchmarks.
struct internal_flash_stats {
    uint32_t page_rewrites;       // pages erased and rewritten by commits
    uint32_t direct_writes;       // blocks written straight into erased flash
    uint32_t recovered_rewrites;  // interrupted rewrites and commits finished at start-up
    uint32_t logged_blocks;       // blocks written into the log
    uint32_t early_commits;       // commits made because the log was full, not because of a flush
};
internal_flash_stats internal_flash_get_stats(void);
