// The internal drive's flash back end over the RTOS flash driver: 512-byte blocks in erase pages,
// written back page by page from a RAM copy of one page (or, when RAM is short, from the scratch
// page). The region layout and the journalled page rewrite are described in internal_flash.h.
//
// Invariants (all state guarded by _mutex):
// - _current_page_address is the page being gathered, or NO_PAGE. For its blocks, _row_flags say
//   which hold new or read data (PRESENT), which differ from flash (DIRTY), which are all erased.
// - With a RAM copy, the data of PRESENT blocks is in flash_cache_table; without one, the DIRTY
//   blocks of the current page are in the same positions of the scratch page, and every other
//   position of the scratch page is erased.
// - At most the last journal record is pending, and only between its writing and the end of the
//   rewrite of its page; while it is pending the scratch page holds that page's new content.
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
constexpr uint8_t ROW_PRESENT = 1, ROW_DIRTY = 2, ROW_ERASED = 4;

const struct flash_area *filesystem_area = nullptr;
struct flash_area _dynamic_area;
size_t _page_size = 0;
size_t _blocks_per_page = 0;
uint32_t _page_mask = 0;
uint8_t _erase_value = 0xFF;
uint32_t _current_page_address = NO_PAGE;
uint32_t _scratch_page_address = 0;
uint32_t _journal_page_address = 0;
uint8_t *_row_flags = nullptr;
uint8_t **flash_cache_table = nullptr;
struct k_mutex _mutex;
bool mutex_ready = false;
uint32_t journal_next = 0;  // next free slot; slots_per_page means the journal page is full
uint32_t journal_seq = 0;
internal_flash_stats stats;

void lock() {
    if (!mutex_ready) {
        k_mutex_init(&_mutex);
        mutex_ready = true;
    }
    k_mutex_lock(&_mutex, K_FOREVER);
}
void unlock() { k_mutex_unlock(&_mutex); }

uint32_t block_count() { return filesystem_area ? _journal_page_address / BLOCK : 0; }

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
        printk("flash write failed: %d\n", rc);
        printk("  address %x length %d\n", (unsigned)addr, (int)len);
        return false;
    }
    return true;
}

bool erase_page(uint32_t addr) {
    int rc = flash_area_erase(filesystem_area, addr, _page_size);
    if (rc != 0) {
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

bool record_valid(const uint8_t *r) { return ld32(r) == FLASH_JOURNAL_MAGIC && ld32(r + 16) == crc32_add(0, r, 16); }

// Records that `target` is about to be rewritten from the scratch page. Answers the slot, or
// NO_PAGE when the journal cannot be written (the rewrite then goes ahead unprotected).
uint32_t journal_begin(uint32_t target, uint32_t crc) {
    if (journal_next >= journal_slots()) {
        if (!erase_page(_journal_page_address)) return NO_PAGE;
        journal_next = 0;
    }
    uint8_t r[FLASH_JOURNAL_DONE_OFFSET];
    st32(r, FLASH_JOURNAL_MAGIC);
    st32(r + 4, target);
    st32(r + 8, crc);
    st32(r + 12, ++journal_seq);
    st32(r + 16, crc32_add(0, r, 16));
    uint32_t slot = journal_next++;
    if (!raw_write(_journal_page_address + slot * FLASH_JOURNAL_SLOT, r, sizeof r)) return NO_PAGE;
    return slot;
}

void journal_end(uint32_t slot) {
    if (slot == NO_PAGE) return;
    const uint8_t done[4] = {0, 0, 0, 0};
    raw_write(_journal_page_address + slot * FLASH_JOURNAL_SLOT + FLASH_JOURNAL_DONE_OFFSET, done, sizeof done);
}

// Erases `target` and programs it from the RAM copy (cache) or from the scratch page.
bool rewrite_page(uint32_t target, uint8_t **cache) {
    if (!erase_page(target)) return false;
    uint8_t buf[BLOCK];
    for (size_t i = 0; i < _blocks_per_page; i++) {
        const uint8_t *data = buf;
        if (cache) {
            data = cache[i];
        } else if (!raw_read(_scratch_page_address + i * BLOCK, buf, BLOCK)) {
            return false;
        }
        if (!program_block(target + i * BLOCK, data)) return false;
    }
    stats.page_rewrites++;
    return true;
}

// Finishes a rewrite that a power loss interrupted, and finds the journal's next free slot.
void journal_recover() {
    uint8_t r[FLASH_JOURNAL_SLOT];
    uint32_t last_valid = NO_PAGE, next = 0;
    for (uint32_t s = 0; s < journal_slots(); s++) {
        if (!raw_read(_journal_page_address + s * FLASH_JOURNAL_SLOT, r, sizeof r)) return;
        if (!all_erased(r, sizeof r)) next = s + 1;
        if (record_valid(r)) {
            last_valid = s;
            journal_seq = ld32(r + 12);
        }
    }
    journal_next = next;
    if (last_valid == NO_PAGE) return;
    raw_read(_journal_page_address + last_valid * FLASH_JOURNAL_SLOT, r, sizeof r);
    if (!all_erased(r + FLASH_JOURNAL_DONE_OFFSET, 4)) return;
    uint32_t target = ld32(r + 4), crc;
    bool ok = target % _page_size == 0 && target < _journal_page_address && scratch_crc(&crc) && crc == ld32(r + 8);
    if (ok) {
        printk("finishing interrupted rewrite of page %x\n", (unsigned)target);
        if (rewrite_page(target, nullptr)) stats.recovered_rewrites++;
    } else {
        printk("flush record of page %x does not match the scratch page\n", (unsigned)target);
    }
    journal_end(last_valid);
}

// ---- Gathering and flushing ----

void free_cache() {
    if (flash_cache_table == nullptr) return;
    for (size_t i = 0; i < _blocks_per_page; i++) port_free(flash_cache_table[i]);
    port_free(flash_cache_table);
    flash_cache_table = nullptr;
}

bool alloc_cache() {
    flash_cache_table = (uint8_t **)port_malloc(_blocks_per_page * sizeof(uint8_t *), false);
    if (flash_cache_table == nullptr) {
        printk("Unable to allocate ram cache table\n");
        return false;
    }
    memset(flash_cache_table, 0, _blocks_per_page * sizeof(uint8_t *));
    for (size_t i = 0; i < _blocks_per_page; i++) {
        flash_cache_table[i] = (uint8_t *)port_malloc(BLOCK, false);
        if (flash_cache_table[i] == nullptr) {
            printk("Unable to allocate ram cache pages\n");
            free_cache();
            return false;
        }
    }
    return true;
}

void forget_current_page() {
    _current_page_address = NO_PAGE;
    memset(_row_flags, 0, _blocks_per_page);
}

// Writes the current page back. With a RAM copy it is kept unless `keep` is false; a page gathered
// in the scratch page is finished either way.
bool flush_locked(bool keep) {
    if (filesystem_area == nullptr) return true;
    bool ok = true;
    uint32_t page = _current_page_address;
    if (flash_cache_table != nullptr && page != NO_PAGE) {
        bool dirty = false;
        for (size_t i = 0; i < _blocks_per_page; i++) dirty |= (_row_flags[i] & ROW_DIRTY) != 0;
        if (dirty) {
            for (size_t i = 0; i < _blocks_per_page && ok; i++) {
                if (!(_row_flags[i] & ROW_PRESENT)) {
                    ok = raw_read(page + i * BLOCK, flash_cache_table[i], BLOCK);
                    _row_flags[i] |= ROW_PRESENT;
                }
                _row_flags[i] &= (uint8_t)~ROW_ERASED;
                if (all_erased(flash_cache_table[i], BLOCK)) _row_flags[i] |= ROW_ERASED;
            }
            // Stage the new content in the scratch page before the target is erased.
            uint32_t crc = 0;
            ok = ok && erase_page(_scratch_page_address);
            for (size_t i = 0; i < _blocks_per_page && ok; i++) {
                ok = program_block(_scratch_page_address + i * BLOCK, flash_cache_table[i]);
                crc = crc32_add(crc, flash_cache_table[i], BLOCK);
            }
            if (ok) {
                uint32_t slot = journal_begin(page, crc);
                ok = rewrite_page(page, flash_cache_table);
                if (ok) journal_end(slot);
            }
            if (ok) {
                for (size_t i = 0; i < _blocks_per_page; i++) _row_flags[i] &= (uint8_t)~ROW_DIRTY;
            }
        }
        if (!keep && ok) {
            free_cache();
            forget_current_page();
        }
    } else if (page != NO_PAGE) {
        // Complete the scratch page with the blocks that were not written, then rewrite the page.
        uint8_t buf[BLOCK];
        for (size_t i = 0; i < _blocks_per_page && ok; i++) {
            if (_row_flags[i] & ROW_DIRTY) continue;
            ok = raw_read(page + i * BLOCK, buf, BLOCK) && program_block(_scratch_page_address + i * BLOCK, buf);
            if (ok) _row_flags[i] |= ROW_PRESENT;
        }
        uint32_t crc;
        if (ok && scratch_crc(&crc)) {
            uint32_t slot = journal_begin(page, crc);
            ok = rewrite_page(page, nullptr);
            if (ok) journal_end(slot);
        } else {
            ok = false;
        }
        // The scratch page now holds what flash holds; later writes gather afresh.
        if (ok) forget_current_page();
    }
    if (!keep && ok) free_cache();
    return ok;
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

// Makes `page` the current page, flushing the previous one. False on a flash failure.
bool start_page(uint32_t page) {
    if (_current_page_address != NO_PAGE && !flush_locked(true)) return false;
    if (flash_cache_table == nullptr && !alloc_cache()) {
        if (!erase_page(_scratch_page_address)) return false;
        stats.scratch_gathers++;
    }
    _current_page_address = page;
    memset(_row_flags, 0, _blocks_per_page);
    return true;
}

bool write_block(const uint8_t *src, uint32_t b) {
    uint32_t addr = b * BLOCK;
    uint32_t page = addr & _page_mask;
    size_t idx = (addr - page) / BLOCK;
    if (page != _current_page_address) {
        bool erased;
        if (!block_erased_in_flash(addr, &erased)) return false;
        if (erased) {
            stats.direct_writes++;
            return raw_write(addr, src, BLOCK);
        }
        if (!start_page(page)) return false;
    } else if (flash_cache_table == nullptr && (_row_flags[idx] & ROW_DIRTY)) {
        // Written before into the scratch page, where programming cannot replace it: finish this
        // gathering and start another.
        if (!flush_locked(true) || !start_page(page)) return false;
    }
    _row_flags[idx] = ROW_PRESENT | ROW_DIRTY;
    if (flash_cache_table != nullptr) {
        memcpy(flash_cache_table[idx], src, BLOCK);
        return true;
    }
    return raw_write(_scratch_page_address + idx * BLOCK, src, BLOCK);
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
    if (filesystem_area->fa_size < 3 * _page_size) {
        printk("Uniform region too small\n");
        filesystem_area = nullptr;
        unlock();
        return;
    }
    _row_flags = (uint8_t *)port_malloc(_blocks_per_page, false);
    if (_row_flags == nullptr) {
        printk("Unable to allocate row flags (%d bytes)\n", (int)_blocks_per_page);
        filesystem_area = nullptr;
        unlock();
        return;
    }
    memset(_row_flags, 0, _blocks_per_page);
    _scratch_page_address = (uint32_t)(filesystem_area->fa_size - _page_size);
    _journal_page_address = _scratch_page_address - (uint32_t)_page_size;
    _current_page_address = NO_PAGE;
    journal_recover();
    unlock();
}

uint32_t supervisor_flash_get_block_size(void) { return BLOCK; }

uint32_t supervisor_flash_get_block_count(void) { return block_count(); }

uint32_t supervisor_flash_read_blocks(uint8_t *dest, uint32_t block, uint32_t num_blocks) {
    lock();
    for (uint32_t i = 0; i < num_blocks; i++) {
        uint32_t b = block + i;
        bool ok = b < block_count() && b >= block;
        if (ok) {
            uint32_t addr = b * BLOCK;
            uint32_t page = addr & _page_mask;
            size_t idx = (addr - page) / BLOCK;
            uint8_t *out = dest + (size_t)i * BLOCK;
            if (page == _current_page_address && (_row_flags[idx] & ROW_PRESENT)) {
                if (flash_cache_table != nullptr)
                    memcpy(out, flash_cache_table[idx], BLOCK);
                else
                    ok = raw_read(_scratch_page_address + idx * BLOCK, out, BLOCK);
            } else {
                ok = raw_read(addr, out, BLOCK);
            }
        }
        if (!ok) {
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

void port_internal_flash_flush(void) {
    lock();
    flush_locked(true);
    unlock();
}

void supervisor_flash_release_cache(void) {
    lock();
    flush_locked(false);
    unlock();
}

void port_internal_flash_power_off(void) {
    lock();
    free_cache();
    port_free(_row_flags);
    _row_flags = nullptr;
    filesystem_area = nullptr;
    _current_page_address = NO_PAGE;
    unlock();
}

internal_flash_stats internal_flash_get_stats(void) { return stats; }
