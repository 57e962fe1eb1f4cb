// The internal drive's flash back end over the RTOS flash driver: 512-byte blocks in erase pages.
// Blocks whose flash is still erased are programmed in place; every other write goes into the log and
// reaches its page when the log is committed (at a flush, or early when the log is full). The region
// layout, the log and the journal are described in internal_flash.h.
//
// Invariants (all state guarded by _mutex):
// - _log_index[k - 1] is the drive block held by log block k, for k in 1 .. _log_used; a block logged
//   more than once is read from its latest log block. Log pages whose bit is set in _log_ready are
//   erased beyond the log blocks in use.
// - Only the last commit record can be pending, and only while its log is being applied; no log block
//   is written while it is. Only the last record can be a pending page record, and only while its page
//   is being rewritten from the scratch page, which then holds that page's new content.
// - After a failed program or erase, or a commit that failed once its record was written, _failed is
//   set: nothing more is written until the next power-up, so what the next power-up finds is the state
//   of the last completed commit (or of the one it finishes). A failed read changes nothing.
#include "ports/zephyr-ondrel/supervisor/internal_flash.h"

#include <errno.h>
#include <string.h>

#include "rtos/board.h"
#include "rtos/device.h"
#include "rtos/drivers/flash.h"
#include "rtos/kernel.h"
#include "rtos/storage/flash_map.h"
#include "supervisor/port.h"

namespace {

constexpr uint32_t BLOCK = 512;
constexpr uint32_t NO_PAGE = 0xFFFFFFFF;

const struct flash_area *filesystem_area = nullptr;
struct flash_area _dynamic_area;
size_t _page_size = 0;
size_t _blocks_per_page = 0;
uint32_t _page_mask = 0;
uint8_t _erase_value = 0xFF;
uint32_t _scratch_page_address = 0;
uint32_t _journal_page_address = 0;
uint32_t _log_address = 0;
uint32_t _log_capacity = 0;  // log blocks after the directory block
uint32_t *_log_index = nullptr;
uint32_t _log_used = 0;
uint32_t _log_ready = 0;  // bit p: log page p known erased beyond the blocks in use
bool _failed = false;
struct k_mutex _mutex;
bool mutex_ready = false;
uint32_t journal_next = 0;  // next free slot; journal_slots() means the journal page is full
uint32_t journal_seq = 0;
internal_flash_stats stats;

static_assert(FLASH_LOG_PAGES <= 32, "the log's erased pages are one bit each in _log_ready");
static_assert(FLASH_LOG_MAX_BLOCKS + 1 == BLOCK / 4, "the log's directory is one block of 32-bit entries");

void lock() {
    if (!mutex_ready) {
        k_mutex_init(&_mutex);
        mutex_ready = true;
    }
    k_mutex_lock(&_mutex, K_FOREVER);
}
void unlock() { k_mutex_unlock(&_mutex); }

uint32_t block_count() { return filesystem_area ? _log_address / BLOCK : 0; }

bool raw_read(uint32_t addr, void *dst, size_t len) {
    int rc = flash_area_read(filesystem_area, addr, dst, len);
    if (rc != 0) {
        printk("flash read failed: %d\n", rc);
        printk("  address %x length %d\n", (unsigned)addr, (int)len);
        return false;
    }
    return true;
}

bool raw_write(uint32_t addr, const void *src, size_t len) {
    int rc = flash_area_write(filesystem_area, addr, src, len);
    if (rc != 0) {
        _failed = true;
        printk("flash write failed: %d\n", rc);
        printk("  address %x length %d\n", (unsigned)addr, (int)len);
        return false;
    }
    return true;
}

bool erase_page(uint32_t addr) {
    int rc = flash_area_erase(filesystem_area, addr, _page_size);
    if (rc != 0) {
        _failed = true;
        printk("Erase of %d failed: %d\n", (int)addr, rc);
        return false;
    }
    return true;
}

bool all_erased(const uint8_t *p, size_t n) {
    for (size_t i = 0; i < n; i++) {
        if (p[i] != _erase_value) return false;
    }
    return true;
}

// Programs a block unless it is all erased (then there is nothing to program).
bool program_block(uint32_t addr, const uint8_t *data) {
    return all_erased(data, BLOCK) || raw_write(addr, data, BLOCK);
}

uint32_t crc32_add(uint32_t crc, const uint8_t *p, size_t n) {
    crc = ~crc;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

uint32_t ld32(const uint8_t *p) { return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
void st32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

// CRC of the scratch page as flash holds it; false if it cannot be read.
bool scratch_crc(uint32_t *crc) {
    uint8_t buf[BLOCK];
    uint32_t c = 0;
    for (size_t i = 0; i < _blocks_per_page; i++) {
        if (!raw_read(_scratch_page_address + i * BLOCK, buf, BLOCK)) return false;
        c = crc32_add(c, buf, BLOCK);
    }
    *crc = c;
    return true;
}

// ---- Journal ----

uint32_t journal_slots() { return (uint32_t)(_page_size / FLASH_JOURNAL_SLOT); }

bool record_valid(const uint8_t *r) {
    uint32_t magic = ld32(r);
    return (magic == FLASH_JOURNAL_MAGIC || magic == FLASH_COMMIT_MAGIC) && ld32(r + 16) == crc32_add(0, r, 16);
}

// Makes room for `records` more records, erasing the journal if it has too few free slots. Only
// called when no record is pending.
bool journal_make_room(uint32_t records) {
    if (journal_next + records <= journal_slots()) return true;
    if (!erase_page(_journal_page_address)) return false;
    journal_next = 0;
    return true;
}

// Writes a record; answers its slot, or NO_PAGE when the journal is full or cannot be written.
uint32_t journal_begin(uint32_t magic, uint32_t what, uint32_t crc) {
    if (journal_next >= journal_slots()) return NO_PAGE;
    uint8_t r[FLASH_JOURNAL_DONE_OFFSET];
    st32(r, magic);
    st32(r + 4, what);
    st32(r + 8, crc);
    st32(r + 12, ++journal_seq);
    st32(r + 16, crc32_add(0, r, 16));
    uint32_t slot = journal_next++;
    if (!raw_write(_journal_page_address + slot * FLASH_JOURNAL_SLOT, r, sizeof r)) return NO_PAGE;
    return slot;
}

bool journal_end(uint32_t slot) {
    if (slot == NO_PAGE) return true;
    const uint8_t done[4] = {0, 0, 0, 0};
    return raw_write(_journal_page_address + slot * FLASH_JOURNAL_SLOT + FLASH_JOURNAL_DONE_OFFSET, done, sizeof done);
}

// Erases `target` and programs it from the scratch page.
bool rewrite_page(uint32_t target) {
    if (!erase_page(target)) return false;
    uint8_t buf[BLOCK];
    for (size_t i = 0; i < _blocks_per_page; i++) {
        if (!raw_read(_scratch_page_address + i * BLOCK, buf, BLOCK)) return false;
        if (!program_block(target + i * BLOCK, buf)) return false;
    }
    stats.page_rewrites++;
    return true;
}

// ---- The log ----

uint32_t log_block_address(uint32_t k) { return _log_address + k * BLOCK; }

// The latest log block holding drive block `b`, or 0.
uint32_t logged(uint32_t b) {
    for (uint32_t k = _log_used; k > 0; k--) {
        if (_log_index[k - 1] == b) return k;
    }
    return 0;
}

// Reads drive block `b` as the drive holds it now: from the log if it is there, else from its place.
bool read_current(uint32_t b, uint8_t *out) {
    uint32_t k = logged(b);
    return raw_read(k ? log_block_address(k) : b * BLOCK, out, BLOCK);
}

void forget_log() {
    _log_used = 0;
    _log_ready = 0;
}

// CRC of the log's first `n` blocks as flash holds them: their directory entries, then their data.
bool log_crc(uint32_t n, uint32_t *crc) {
    uint8_t buf[BLOCK];
    if (!raw_read(_log_address, buf, BLOCK)) return false;
    uint32_t c = crc32_add(0, buf + 4, 4 * n);
    for (uint32_t k = 1; k <= n; k++) {
        if (!raw_read(log_block_address(k), buf, BLOCK)) return false;
        c = crc32_add(c, buf, BLOCK);
    }
    *crc = c;
    return true;
}

// The pages the log touches, in increasing order: answers the first one above `after` (NO_PAGE for
// none; start with after = NO_PAGE).
uint32_t next_logged_page(uint32_t after) {
    uint32_t best = NO_PAGE;
    for (uint32_t k = 0; k < _log_used; k++) {
        uint32_t page = (_log_index[k] * BLOCK) & _page_mask;
        if ((after == NO_PAGE || page > after) && (best == NO_PAGE || page < best)) best = page;
    }
    return best;
}

uint32_t logged_page_count() {
    uint32_t n = 0;
    for (uint32_t p = next_logged_page(NO_PAGE); p != NO_PAGE; p = next_logged_page(p)) n++;
    return n;
}

// Brings `page` to its content with the log applied, unless it already has it: staged in the scratch
// page, recorded, erased and programmed.
bool apply_page(uint32_t page) {
    uint8_t now[BLOCK], want[BLOCK];
    bool same = true;
    for (size_t i = 0; i < _blocks_per_page && same; i++) {
        uint32_t b = (uint32_t)(page / BLOCK + i);
        if (!logged(b)) continue;
        if (!read_current(b, want) || !raw_read(b * BLOCK, now, BLOCK)) return false;
        same = memcmp(now, want, BLOCK) == 0;
    }
    if (same) return true;
    if (!erase_page(_scratch_page_address)) return false;
    uint32_t crc = 0;
    for (size_t i = 0; i < _blocks_per_page; i++) {
        if (!read_current((uint32_t)(page / BLOCK + i), want)) return false;
        if (!program_block(_scratch_page_address + i * BLOCK, want)) return false;
        crc = crc32_add(crc, want, BLOCK);
    }
    uint32_t staged;
    if (!scratch_crc(&staged) || staged != crc) return false;
    // Without a record only when the journal is full, which only repeated power losses during start-up
    // recovery can bring about: the rewrite then goes ahead unprotected.
    uint32_t slot = journal_begin(FLASH_JOURNAL_MAGIC, page, crc);
    if (slot == NO_PAGE && _failed) return false;
    return rewrite_page(page) && journal_end(slot);
}

bool apply_log() {
    for (uint32_t p = next_logged_page(NO_PAGE); p != NO_PAGE; p = next_logged_page(p)) {
        if (!apply_page(p)) return false;
    }
    return true;
}

// Puts every logged write in place, all together as far as a power loss can tell.
bool commit() {
    if (_failed) return false;
    if (_log_used == 0) return true;
    uint32_t crc;
    bool ok = log_crc(_log_used, &crc) && journal_make_room(1 + logged_page_count());
    uint32_t slot = ok ? journal_begin(FLASH_COMMIT_MAGIC, _log_used, crc) : NO_PAGE;
    ok = ok && slot != NO_PAGE && apply_log() && journal_end(slot);
    if (!ok) {
        // Once the commit record is written, only the next power-up may finish or drop the commit.
        if (slot != NO_PAGE) _failed = true;
        return false;
    }
    forget_log();
    return true;
}

// Makes log page `p` erased beyond the blocks in use (they are all before it when it is first used).
bool log_page_ready(uint32_t p) {
    if (_log_ready & (1u << p)) return true;
    uint32_t addr = _log_address + p * (uint32_t)_page_size;
    uint8_t buf[BLOCK];
    bool erased = true;
    for (size_t i = 0; i < _blocks_per_page && erased; i++) {
        if (!raw_read(addr + (uint32_t)(i * BLOCK), buf, BLOCK)) return false;
        erased = all_erased(buf, BLOCK);
    }
    if (!erased && !erase_page(addr)) return false;
    _log_ready |= 1u << p;
    return true;
}

bool log_write(uint32_t b, const uint8_t *src) {
    if (_log_used == _log_capacity) {
        stats.early_commits++;
        if (!commit()) return false;
    }
    uint32_t k = _log_used + 1;
    uint8_t entry[4];
    st32(entry, b);
    if (!log_page_ready(0) || !log_page_ready((uint32_t)(k / _blocks_per_page))) return false;
    if (!raw_write(log_block_address(k), src, BLOCK) || !raw_write(_log_address + 4 * k, entry, 4)) return false;
    _log_index[k - 1] = b;
    _log_used = k;
    stats.logged_blocks++;
    return true;
}

// Finishes what a power loss interrupted: a page rewrite, then a commit. Also finds the journal's
// next free slot.
void journal_recover() {
    uint8_t r[FLASH_JOURNAL_SLOT];
    uint32_t last_valid = NO_PAGE, last_commit = NO_PAGE, next = 0;
    for (uint32_t s = 0; s < journal_slots(); s++) {
        if (!raw_read(_journal_page_address + s * FLASH_JOURNAL_SLOT, r, sizeof r)) return;
        if (!all_erased(r, sizeof r)) next = s + 1;
        if (record_valid(r)) {
            last_valid = s;
            if (ld32(r) == FLASH_COMMIT_MAGIC) last_commit = s;
            journal_seq = ld32(r + 12);
        }
    }
    journal_next = next;
    if (last_valid != NO_PAGE) {
        raw_read(_journal_page_address + last_valid * FLASH_JOURNAL_SLOT, r, sizeof r);
        if (ld32(r) == FLASH_JOURNAL_MAGIC && all_erased(r + FLASH_JOURNAL_DONE_OFFSET, 4)) {
            uint32_t target = ld32(r + 4), crc;
            bool ok = target % _page_size == 0 && target < _log_address && scratch_crc(&crc) && crc == ld32(r + 8);
            if (ok) {
                printk("finishing interrupted rewrite of page %x\n", (unsigned)target);
                if (rewrite_page(target)) stats.recovered_rewrites++;
            } else {
                printk("flush record of page %x does not match the scratch page\n", (unsigned)target);
            }
            journal_end(last_valid);
        }
    }
    if (last_commit == NO_PAGE) return;
    raw_read(_journal_page_address + last_commit * FLASH_JOURNAL_SLOT, r, sizeof r);
    if (!all_erased(r + FLASH_JOURNAL_DONE_OFFSET, 4)) return;
    uint32_t n = ld32(r + 4), crc;
    uint8_t dir[BLOCK];
    bool ok =
        n >= 1 && n <= _log_capacity && raw_read(_log_address, dir, BLOCK) && log_crc(n, &crc) && crc == ld32(r + 8);
    for (uint32_t k = 1; ok && k <= n; k++) {
        _log_index[k - 1] = ld32(dir + 4 * k);
        ok = _log_index[k - 1] < block_count();
    }
    if (ok) {
        printk("finishing interrupted commit of %d blocks\n", (int)n);
        _log_used = n;
        ok = apply_log();
        if (!ok) {
            // The record stays pending for the next power-up; until then nothing is written.
            _failed = true;
            return;
        }
        stats.recovered_rewrites++;
    } else {
        printk("commit record of %d blocks does not match the log\n", (int)n);
    }
    journal_end(last_commit);
    forget_log();
}

bool block_erased_in_flash(uint32_t addr, bool *erased) {
    uint8_t buf[BLOCK];
    if (!raw_read(addr, buf, 4)) return false;
    *erased = all_erased(buf, 4);
    if (*erased) {
        if (!raw_read(addr, buf, BLOCK)) return false;
        *erased = all_erased(buf, BLOCK);
    }
    return true;
}

bool write_block(const uint8_t *src, uint32_t b) {
    if (_failed) return false;
    if (!logged(b)) {
        bool erased;
        if (!block_erased_in_flash(b * BLOCK, &erased)) return false;
        if (erased) {
            stats.direct_writes++;
            return raw_write(b * BLOCK, src, BLOCK);
        }
    }
    return log_write(b, src);
}

struct area_scan {
    bool covered[8];
};

void visit_area(const struct flash_area *fa, void *user) {
    area_scan *scan = (area_scan *)user;
    const char *label = flash_area_label(fa);
    const struct device *dev = flash_area_get_device(fa);
    printk("flash area %s id %d device %s\n", label ? label : "-", fa->fa_id, dev ? dev->name : "-");
    for (size_t i = 0; i < board_flash_device_count && i < 8; i++) {
        if (board_flash_devices[i] == dev) scan->covered[i] = true;
    }
    static struct flash_sector sectors[16];
    uint32_t count = 16;
    int rc = flash_area_get_sectors(fa->fa_id, &count, sectors);
    if (rc != 0 && rc != -ENOMEM) {
        printk("Unable to get sectors\n");
    } else {
        printk("  %u sectors of %u bytes%s\n", (unsigned)count, (unsigned)(count ? sectors[0].fs_size : 0),
            rc == -ENOMEM ? " (and more)" : "");
    }
}

}  // namespace

void supervisor_flash_init(void) {
    if (filesystem_area != nullptr) return;
    lock();
    printk("hello from flash init\n");
    area_scan scan = {};
    flash_area_foreach(visit_area, &scan);
    for (size_t i = 0; i < board_flash_device_count && filesystem_area == nullptr; i++) {
        const struct device *dev = board_flash_devices[i];
        printk("flash %p %s\n", (const void *)dev, dev->name);
        if (!device_is_ready(dev)) {
            printk("  not ready\n");
            continue;
        }
        if (i < 8 && scan.covered[i]) {
            printk("  covered by flash area\n");
            continue;
        }
        if (dev->api == nullptr) {
            printk("  no api\n");
            continue;
        }
        size_t pages = flash_get_page_count(dev);
        printk("  %d pages\n", (int)pages);
        if (pages == 0) continue;
        struct flash_pages_info first, last;
        if (flash_get_page_info_by_idx(dev, 0, &first) != 0 || flash_get_page_info_by_idx(dev, pages - 1, &last) != 0)
            continue;
        size_t uniform = pages;
        if (first.size != last.size) {
            for (uniform = 1; uniform < pages; uniform++) {
                struct flash_pages_info info;
                if (flash_get_page_info_by_idx(dev, uniform, &info) != 0 || info.size != first.size) break;
            }
        }
        if (uniform * first.size < 0x10000) {
            printk("Uniform region too small\n");
            continue;
        }
        printk("  %d uniform pages\n", (int)uniform);
        _page_size = first.size;
        _dynamic_area.fa_id = 0;
        _dynamic_area.fa_off = 0;
        _dynamic_area.fa_size = uniform * first.size;
        _dynamic_area.fa_dev = dev;
        _dynamic_area.fa_label = nullptr;
        filesystem_area = &_dynamic_area;
        printk("setup flash\n");
    }
    if (filesystem_area == nullptr) {
        printk("no flash found for filesystem\n");
        unlock();
        return;
    }
    const struct device *dev = filesystem_area->fa_dev;
    const struct flash_parameters *params = flash_get_parameters(dev);
    _erase_value = params ? params->erase_value : 0xFF;
    struct flash_pages_info first, last;
    if (flash_get_page_info_by_offs(dev, filesystem_area->fa_off, &first) != 0
        || flash_get_page_info_by_offs(dev, filesystem_area->fa_off + filesystem_area->fa_size - BLOCK, &last) != 0) {
        filesystem_area = nullptr;
        unlock();
        return;
    }
    _page_size = first.size > BLOCK ? first.size : BLOCK;
    _blocks_per_page = _page_size / BLOCK;
    _page_mask = (uint32_t) - (int32_t)_page_size;
    printk("  erase page size %d\n", (int)_page_size);
    printk("  blocks per page %d\n", (int)_blocks_per_page);
    if (filesystem_area->fa_size < (FLASH_LOG_PAGES + 3) * _page_size) {
        printk("Uniform region too small\n");
        filesystem_area = nullptr;
        unlock();
        return;
    }
    uint32_t log_blocks = (uint32_t)(FLASH_LOG_PAGES * _blocks_per_page - 1);
    _log_capacity = log_blocks < FLASH_LOG_MAX_BLOCKS ? log_blocks : FLASH_LOG_MAX_BLOCKS;
    _log_index = (uint32_t *)port_malloc(_log_capacity * sizeof(uint32_t), false);
    if (_log_index == nullptr) {
        printk("Unable to allocate the write log's index (%d bytes)\n", (int)(_log_capacity * sizeof(uint32_t)));
        filesystem_area = nullptr;
        unlock();
        return;
    }
    _scratch_page_address = (uint32_t)(filesystem_area->fa_size - _page_size);
    _journal_page_address = _scratch_page_address - (uint32_t)_page_size;
    _log_address = _journal_page_address - FLASH_LOG_PAGES * (uint32_t)_page_size;
    forget_log();
    _failed = false;
    journal_recover();
    unlock();
}

uint32_t supervisor_flash_get_block_size(void) { return BLOCK; }

uint32_t supervisor_flash_get_block_count(void) { return block_count(); }

uint32_t supervisor_flash_read_blocks(uint8_t *dest, uint32_t block, uint32_t num_blocks) {
    lock();
    for (uint32_t i = 0; i < num_blocks; i++) {
        uint32_t b = block + i;
        if (b >= block_count() || b < block || !read_current(b, dest + (size_t)i * BLOCK)) {
            printk("error reading block %04d\n", (int)b);
            unlock();
            return 1;
        }
    }
    unlock();
    return 0;
}

uint32_t supervisor_flash_write_blocks(const uint8_t *src, uint32_t block, uint32_t num_blocks) {
    lock();
    for (uint32_t i = 0; i < num_blocks; i++) {
        uint32_t b = block + i;
        if (b >= block_count() || b < block || !write_block(src + (size_t)i * BLOCK, b)) {
            printk("error writing block %04d\n", (int)b);
            unlock();
            return 1;
        }
    }
    unlock();
    return 0;
}

uint32_t port_internal_flash_flush(void) {
    lock();
    bool ok = filesystem_area == nullptr || commit();
    unlock();
    return ok ? 0 : 1;
}

// The log lives in flash, so there is no RAM copy to free: this is a flush.
uint32_t supervisor_flash_release_cache(void) { return port_internal_flash_flush(); }

void port_internal_flash_power_off(void) {
    lock();
    port_free(_log_index);
    _log_index = nullptr;
    forget_log();
    _failed = false;
    filesystem_area = nullptr;
    unlock();
}

internal_flash_stats internal_flash_get_stats(void) { return stats; }
