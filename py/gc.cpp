// The garbage-collected heap: areas, the block tables, allocation, freeing, resizing, marking and sweeping.
//
// Block states live in the allocation table, two bits per block (block b at bits 2*(b%4) of byte b/4):
// FREE, HEAD (first block of an allocation), TAIL (a further block of the allocation whose HEAD comes before
// it) and MARK (a HEAD found reachable during the current collection). The finaliser table and the collect
// table hold one bit per block, meaningful on HEAD blocks only: "run __del__ when it dies" and "scan the
// contents for pointers".
//
// A word counts as a pointer only when it is 16-byte aligned, lies in some area's pool and names a HEAD
// block: a pointer into the middle of an allocation does not keep it alive.
#include "py/gc.h"

#include <string.h>

#include "py/gc_finalise.h"
#include "py/gchelper.h"
#include "py/state.h"
#include "py/hal.h"

namespace {

enum : unsigned { AT_FREE = 0, AT_HEAD = 1, AT_TAIL = 2, AT_MARK = 3 };

// The bytes an area record takes at the start of an added area.
constexpr size_t AREA_RECORD_BYTES = sizeof(hv_state_mem_area_t);

hv_state_mem_t &mem() { return HV_STATE_MEM(); }
uint16_t &lock_depth() { return HV_STATE_THREAD(gc_lock_depth); }

// Set while a collection was asked for during another one (a finaliser calling gc.collect()): collections do
// not nest, so the inner start, marking and end do nothing.
bool nested_collection = false;

// Debug aids; see gc_debug_fail_after and gc_debug_collect_before_alloc. `debug_active` is the one flag the
// allocation path tests when both are off.
#ifndef HV_GC_COLLECT_BEFORE_ALLOC
#define HV_GC_COLLECT_BEFORE_ALLOC 0
#endif
size_t debug_fail_countdown = 0;
size_t debug_collections = 0;
// Counts sweeps and area set-ups (gc_sweep_generation).
uint64_t sweep_generation = 0;
bool debug_collect_before_alloc = HV_GC_COLLECT_BEFORE_ALLOC;
bool debug_active = HV_GC_COLLECT_BEFORE_ALLOC;

void update_debug_active() { debug_active = debug_fail_countdown != 0 || debug_collect_before_alloc; }

// Growth before collection, for a heap far larger than the board's (a model of a bigger board, used for
// timing). When the port could hand out at least ROOMY_PORT_BYTES at once, which the board's whole arena of
// 350568 bytes never can, a full heap grows without collecting while it is smaller than GROW_FIRST_LIVE_FACTOR
// times what the last collection left in use, and at least GROW_FIRST_MIN_BYTES: collections then come after
// about three times as much new allocation as there is live data, instead of after every few kilobytes of a
// small first area, so that marking the live data costs a third of a block per block allocated.
constexpr size_t ROOMY_PORT_BYTES = size_t(4) << 20;
constexpr size_t GROW_FIRST_MIN_BYTES = size_t(1) << 20;
constexpr size_t GROW_FIRST_LIVE_FACTOR = 4;

// Blocks in use after the last collection's sweep.
size_t live_blocks_after_collect = 0;

// Where a search for two or more blocks may start in an area. Such a search would otherwise walk again over
// everything allocated since the single-block search position, which runs of larger allocations never move.
// For each run length of RUN_LENGTHS, `atb` is a table byte below which no run of that many free blocks or
// more lies whole. A search sets the entries of the lengths it can vouch for, a freed block lowers them all,
// a collection clears them. Kept for the few newest areas; an area without an entry searches from its
// single-block position.
constexpr size_t RUN_LENGTHS[] = {2, 3, 4, 6, 8, 16, 32, 64, 128, 256, 512, 1024};
constexpr size_t N_RUN_LENGTHS = HV_ARRAY_SIZE(RUN_LENGTHS);
struct RunSearchStart {
    const hv_state_mem_area_t *area;
    size_t atb[N_RUN_LENGTHS];
};
RunSearchStart run_search_starts[8];
size_t run_search_next_entry = 0;

RunSearchStart *last_run_search_start = &run_search_starts[0];  // the entry found last, tried first

RunSearchStart *run_search_start(const hv_state_mem_area_t *a) {
    if (last_run_search_start->area == a) {
        return last_run_search_start;
    }
    for (RunSearchStart &r : run_search_starts) {
        if (r.area == a) {
            last_run_search_start = &r;
            return &r;
        }
    }
    return nullptr;
}

void forget_run_search_starts() {
    for (RunSearchStart &r : run_search_starts) {
        memset(r.atb, 0, sizeof(r.atb));
    }
}

// ---- block tables ----

inline size_t area_blocks(const hv_state_mem_area_t *a) { return a->gc_alloc_table_byte_len * GC_BLOCKS_PER_ATB; }

inline unsigned block_kind(const hv_state_mem_area_t *a, size_t b) {
    return (a->gc_alloc_table_start[b / GC_BLOCKS_PER_ATB] >> (2 * (b % GC_BLOCKS_PER_ATB))) & 3;
}

inline void set_block_kind(hv_state_mem_area_t *a, size_t b, unsigned kind) {
    uint8_t &byte = a->gc_alloc_table_start[b / GC_BLOCKS_PER_ATB];
    unsigned shift = 2 * (b % GC_BLOCKS_PER_ATB);
    byte = uint8_t((byte & ~(3u << shift)) | (kind << shift));
}

inline bool bit_get(const uint8_t *table, size_t b) {
    return (table[b / GC_BLOCKS_PER_FTB] >> (b % GC_BLOCKS_PER_FTB)) & 1;
}
inline void bit_set(uint8_t *table, size_t b) {
    table[b / GC_BLOCKS_PER_FTB] |= uint8_t(1u << (b % GC_BLOCKS_PER_FTB));
}
inline void bit_clear(uint8_t *table, size_t b) {
    table[b / GC_BLOCKS_PER_FTB] &= uint8_t(~(1u << (b % GC_BLOCKS_PER_FTB)));
}

inline uint8_t *block_ptr(const hv_state_mem_area_t *a, size_t b) { return a->gc_pool_start + b * GC_BYTES_PER_BLOCK; }
inline size_t block_of(const hv_state_mem_area_t *a, const void *p) {
    return size_t((const uint8_t *)p - a->gc_pool_start) / GC_BYTES_PER_BLOCK;
}

constexpr uint8_t ALL_TAIL = 0xAA;  // a table byte of four TAIL blocks

// Number of blocks of the allocation whose HEAD (or MARK) is block b. The zero gap byte after the table ends
// the scan at the last block of the area.
inline size_t alloc_blocks(const hv_state_mem_area_t *a, size_t b) {
    const uint8_t *t = a->gc_alloc_table_start;
    size_t n = 1;
    while (block_kind(a, b + n) == AT_TAIL) {
        ++n;
        if ((b + n) % GC_BLOCKS_PER_ATB == 0) {
            while (t[(b + n) / GC_BLOCKS_PER_ATB] == ALL_TAIL) {
                n += GC_BLOCKS_PER_ATB;
            }
        }
    }
    return n;
}

// Sets blocks [from, to) to `kind` (TAIL or FREE), whole table bytes at once.
inline void set_run_kind(hv_state_mem_area_t *a, size_t from, size_t to, unsigned kind) {
    const uint8_t all = uint8_t(kind * 0x55u);  // four blocks of the kind
    for (; from < to && from % GC_BLOCKS_PER_ATB != 0; ++from) {
        set_block_kind(a, from, kind);
    }
    size_t whole = (to - from) / GC_BLOCKS_PER_ATB;
    if (whole > 0) {
        memset(a->gc_alloc_table_start + from / GC_BLOCKS_PER_ATB, all, whole);
        from += whole * GC_BLOCKS_PER_ATB;
    }
    for (; from < to; ++from) {
        set_block_kind(a, from, kind);
    }
}

inline void mark_tail(hv_state_mem_area_t *a, size_t from, size_t to) { set_run_kind(a, from, to, AT_TAIL); }

// The area that last answered area_holding, tried first: neighbouring words mostly point into the same area.
// Null whenever an area may have gone (a sweep returned one, or the heap was set up anew).
hv_state_mem_area_t *last_holding_area = nullptr;

// The area whose pool holds p (any alignment), or null.
hv_state_mem_area_t *area_holding(const void *p) {
    const uint8_t *q = (const uint8_t *)p;
    hv_state_mem_area_t *last = last_holding_area;
    if (last != nullptr && q >= last->gc_pool_start && q < last->gc_pool_end) {
        return last;
    }
    for (hv_state_mem_area_t *a = &mem().area; a != nullptr; a = a->next) {
        if (q >= a->gc_pool_start && q < a->gc_pool_end) {
            last_holding_area = a;
            return a;
        }
    }
    return nullptr;
}

// Lays out an area over [start, end): allocation table, gap byte, finaliser and collect tables, then the
// pool that ends at `end` (rounded down to 16 bytes).
void area_setup(hv_state_mem_area_t *a, uint8_t *start, uint8_t *end) {
    ++sweep_generation;
    end = (uint8_t *)(uintptr_t(end) & ~uintptr_t(GC_BYTES_PER_BLOCK - 1));
    size_t total = end > start ? size_t(end - start) : 0;
    // Each table byte costs 1 byte of allocation table, 4 + 4 bits of finaliser and collect table and 64 bytes
    // of pool (528 bits, 66 bytes); one byte is kept for the gap.
    size_t atb = total > 0 ? (total - 1) / 66 : 0;
    // With an odd table length the two bit tables round up by half a byte each, which the formula above does
    // not leave room for; shrink until the tables end before the pool begins.
    auto tables_len = [](size_t n) { return n + 1 + 2 * ((n * GC_BLOCKS_PER_ATB + 7) / 8); };
    while (atb > 0 && tables_len(atb) + atb * GC_BLOCKS_PER_ATB * GC_BYTES_PER_BLOCK > total) {
        --atb;
    }
    size_t ftb_len = (atb * GC_BLOCKS_PER_ATB + 7) / 8;
    a->next = nullptr;
    a->gc_alloc_table_start = start;
    a->gc_alloc_table_byte_len = atb;
    a->gc_finaliser_table_start = start + atb + 1;
    a->gc_collect_table_start = a->gc_finaliser_table_start + ftb_len;
    a->gc_pool_start = end - atb * GC_BLOCKS_PER_ATB * GC_BYTES_PER_BLOCK;
    a->gc_pool_end = end;
    a->gc_last_free_atb_index = 0;
    a->gc_last_used_block = 0;
    if (total > 0) {
        memset(start, 0, tables_len(atb));
    }
    RunSearchStart *r = run_search_start(a);
    if (r == nullptr) {
        r = &run_search_starts[run_search_next_entry++ % HV_ARRAY_SIZE(run_search_starts)];
    }
    *r = {a, {}};
}

// After blocks from `block` on were freed in area a: the free search must be able to find them again.
void note_freed(hv_state_mem_area_t *a, size_t block) {
    if (a != mem().gc_last_free_area) {
        mem().gc_last_free_area = &mem().area;
    }
    size_t atb = block / GC_BLOCKS_PER_ATB;
    if (atb < a->gc_last_free_atb_index) {
        a->gc_last_free_atb_index = atb;
    }
    RunSearchStart *r = run_search_start(a);
    size_t highest = 0;
    if (r != nullptr) {
        for (size_t start : r->atb) {
            highest = start > highest ? start : highest;
        }
    }
    // A run through the block begins at most RUN_LENGTHS' longest length before it (see below).
    constexpr size_t REACH_BYTES = RUN_LENGTHS[N_RUN_LENGTHS - 1] / GC_BLOCKS_PER_ATB;
    if (r != nullptr && highest > (atb > REACH_BYTES ? atb - REACH_BYTES : 0)) {
        // The freed blocks join the free blocks around them into one run: the lengths up to its length may now
        // be found from where it begins. Counting stops past the longest listed length; a longer run before
        // the block was already there, so the entries it could matter to lie above the block.
        // Whole free table bytes (four blocks) and words of eight are passed at once.
        constexpr size_t MAX_COUNT = RUN_LENGTHS[N_RUN_LENGTHS - 1];
        constexpr size_t WORD_BYTES = sizeof(uint64_t);
        const uint8_t *t = a->gc_alloc_table_start;
        auto free_word = [t](size_t byte) {
            uint64_t w;
            memcpy(&w, t + byte, sizeof w);
            return w == 0;
        };
        size_t begin = block;
        while (begin > 0 && block - begin < MAX_COUNT && block_kind(a, begin - 1) == AT_FREE) {
            size_t byte = begin / GC_BLOCKS_PER_ATB;
            if (begin % (WORD_BYTES * GC_BLOCKS_PER_ATB) == 0 && byte >= WORD_BYTES && free_word(byte - WORD_BYTES)) {
                begin -= WORD_BYTES * GC_BLOCKS_PER_ATB;
            } else if (begin % GC_BLOCKS_PER_ATB == 0 && t[byte - 1] == 0) {
                begin -= GC_BLOCKS_PER_ATB;
            } else {
                --begin;
            }
        }
        // Only lengths whose entry lies above the run's beginning can change: count no further than the longest.
        size_t from = begin / GC_BLOCKS_PER_ATB;
        size_t longest_useful = 0;
        for (size_t k = 0; k < N_RUN_LENGTHS; ++k) {
            if (from < r->atb[k]) {
                longest_useful = RUN_LENGTHS[k];
            }
        }
        const size_t n_blocks = area_blocks(a);
        size_t end = block;
        while (end < n_blocks && end - begin < longest_useful && block_kind(a, end) == AT_FREE) {
            size_t byte = end / GC_BLOCKS_PER_ATB;
            if (end % (WORD_BYTES * GC_BLOCKS_PER_ATB) == 0 && end + WORD_BYTES * GC_BLOCKS_PER_ATB <= n_blocks
                && free_word(byte)) {
                end += WORD_BYTES * GC_BLOCKS_PER_ATB;
            } else if (end % GC_BLOCKS_PER_ATB == 0 && end + GC_BLOCKS_PER_ATB <= n_blocks && t[byte] == 0) {
                end += GC_BLOCKS_PER_ATB;
            } else {
                ++end;
            }
        }
        for (size_t k = 0; k < N_RUN_LENGTHS && RUN_LENGTHS[k] <= end - begin; ++k) {
            if (from < r->atb[k]) {
                r->atb[k] = from;
            }
        }
    }
}

// ---- marking ----

// A word that names the HEAD block of an allocation: its area and block, or null.
inline hv_state_mem_area_t *head_of(const void *p, size_t *block) {
    if ((uintptr_t(p) & (GC_BYTES_PER_BLOCK - 1)) != 0) {
        return nullptr;
    }
    hv_state_mem_area_t *a = area_holding(p);
    if (a == nullptr) {
        return nullptr;
    }
    size_t b = block_of(a, p);
    if (block_kind(a, b) != AT_HEAD) {
        return nullptr;
    }
    *block = b;
    return a;
}

// Marks the children of the allocation at block b of area a, and their children, with the bounded mark
// stack. When the stack is full the child stays marked and gc_stack_overflow asks for a rescan.
void mark_subtree(hv_state_mem_area_t *a, size_t b) {
    hv_state_mem_t &m = mem();
    size_t sp = 0;
    for (;;) {
        if (bit_get(a->gc_collect_table_start, b)) {
            size_t n = alloc_blocks(a, b);
            void **words = (void **)block_ptr(a, b);
            size_t n_words = n * (GC_BYTES_PER_BLOCK / sizeof(void *));
            for (size_t i = 0; i < n_words; ++i) {
                size_t cb;
                hv_state_mem_area_t *ca = head_of(words[i], &cb);
                if (ca == nullptr) {
                    continue;
                }
                set_block_kind(ca, cb, AT_MARK);
                if (sp < GC_MARK_STACK_SIZE) {
                    m.gc_block_stack[sp] = cb;
                    m.gc_area_stack[sp] = ca;
                    ++sp;
                } else {
                    m.gc_stack_overflow = 1;
                }
            }
        }
        if (sp == 0) {
            return;
        }
        --sp;
        b = m.gc_block_stack[sp];
        a = m.gc_area_stack[sp];
    }
}

void mark_word(void *p) {
    size_t b;
    hv_state_mem_area_t *a = head_of(p, &b);
    if (a != nullptr) {
        set_block_kind(a, b, AT_MARK);
        mark_subtree(a, b);
    }
}

// Marks every word of [start, end) without address-sanitizer checks: the C stack holds redzones and
// dead frames that are read as plain words here.
__attribute__((no_sanitize_address)) void mark_range_unchecked(void *const *start, void *const *end) {
    for (void *const *p = start; p < end; ++p) {
        void *w = *p;
        mark_word(w);
    }
}

// ---- finalisers and sweep ----

void run_finalisers() {
    for (hv_state_mem_area_t *a = &mem().area; a != nullptr; a = a->next) {
        const uint8_t *ftb = a->gc_finaliser_table_start;
        size_t n_blocks = area_blocks(a);
        // The last used block may move down while finalisers free blocks; read it each time round.
        for (size_t i = 0; i * GC_BLOCKS_PER_FTB <= a->gc_last_used_block && i * GC_BLOCKS_PER_FTB < n_blocks; ++i) {
            if (ftb[i] == 0) {
                // No finaliser among these eight blocks; pass eight such bytes at a time.
                uint64_t word;
                size_t ftb_len = (n_blocks + GC_BLOCKS_PER_FTB - 1) / GC_BLOCKS_PER_FTB;
                while (i + 1 + sizeof word <= ftb_len && (memcpy(&word, ftb + i + 1, sizeof word), word == 0)) {
                    i += sizeof word;
                }
                continue;
            }
            for (size_t b = i * GC_BLOCKS_PER_FTB; b < (i + 1) * GC_BLOCKS_PER_FTB && b < n_blocks; ++b) {
                if (!bit_get(ftb, b) || block_kind(a, b) != AT_HEAD) {
                    continue;
                }
                void *obj = block_ptr(a, b);
                bit_clear(a->gc_finaliser_table_start, b);
                if (*(void **)obj != nullptr) {
                    gc_run_finaliser(obj);
                }
            }
        }
    }
}

// The sweep of one allocation-table byte, for each byte and for whether the blocks before it belong to an
// allocation being freed (index 256 + byte when they do): the swept byte in bits 0-7, the HEAD blocks it frees
// in bits 8-11 (block j at bit 8 + j) and in bit 12 whether its last block belongs to a freed allocation. A
// HEAD becomes FREE and starts freeing, a MARK becomes HEAD and stops it, a TAIL follows the allocation it
// continues and a FREE block changes nothing.
struct SweepTable {
    uint16_t entry[512];
};
constexpr unsigned SWEEP_FREES_AFTER = 1u << 12;
static_assert(GC_BLOCKS_PER_FTB == 2 * GC_BLOCKS_PER_ATB, "a finaliser-table byte covers two allocation-table bytes");
constexpr SweepTable SWEEP_TABLE = [] {
    SweepTable t{};
    for (unsigned in = 0; in < 512; ++in) {
        bool freeing = in >= 256;
        unsigned byte = in & 0xFF, swept = 0, freed_heads = 0;
        for (unsigned j = 0; j < GC_BLOCKS_PER_ATB; ++j) {
            unsigned kind = (byte >> (2 * j)) & 3, now = kind;
            if (kind == AT_HEAD) {
                now = AT_FREE;
                freed_heads |= 1u << j;
                freeing = true;
            } else if (kind == AT_TAIL && freeing) {
                now = AT_FREE;
            } else if (kind == AT_MARK) {
                now = AT_HEAD;
                freeing = false;
            }
            swept |= now << (2 * j);
        }
        t.entry[in] = uint16_t(swept | freed_heads << 8 | (freeing ? SWEEP_FREES_AFTER : 0));
    }
    return t;
}();

void sweep() {
    ++sweep_generation;
    hv_state_mem_t &m = mem();
    hv_state_mem_area_t *prev = nullptr;
    size_t live = 0;
    for (hv_state_mem_area_t *a = &m.area; a != nullptr;) {
        size_t last_used = 0;
        size_t in_use = 0;
        uint8_t *atb = a->gc_alloc_table_start;
        uint8_t *ftb = a->gc_finaliser_table_start;
        // Every table byte up to the one holding the last used block; the blocks after it are all free.
        size_t n_bytes = a->gc_last_used_block / GC_BLOCKS_PER_ATB + 1;
        if (n_bytes > a->gc_alloc_table_byte_len) {
            n_bytes = a->gc_alloc_table_byte_len;
        }
        unsigned freeing = 0;  // 256 while the blocks before belong to a freed allocation
        for (size_t i = 0; i < n_bytes; ++i) {
            uint8_t byte = atb[i];
            if (byte == 0) {
                // Free blocks change nothing; pass eight free table bytes at a time.
                uint64_t word;
                while (i + 1 + sizeof word <= n_bytes && (memcpy(&word, atb + i + 1, sizeof word), word == 0)) {
                    i += sizeof word;
                }
                continue;
            }
            if (byte == ALL_TAIL) {
                // A stretch of TAIL blocks goes with the allocation before it: freed or kept whole.
                size_t end = i + 1;
                uint64_t word;
                while (end + sizeof word <= n_bytes
                       && (memcpy(&word, atb + end, sizeof word), word == ALL_TAIL * 0x0101010101010101u)) {
                    end += sizeof word;
                }
                while (end < n_bytes && atb[end] == ALL_TAIL) {
                    ++end;
                }
                if (freeing) {
                    memset(atb + i, 0, end - i);
                } else {
                    in_use += (end - i) * GC_BLOCKS_PER_ATB;
                    last_used = end * GC_BLOCKS_PER_ATB - 1;
                }
                i = end - 1;
                continue;
            }
            unsigned e = SWEEP_TABLE.entry[freeing | byte];
            uint8_t swept = uint8_t(e);
            atb[i] = swept;
            if ((e & 0xF00) != 0) {
                ftb[i / 2] &= uint8_t(~(((e >> 8) & 0xF) << (4 * (i % 2))));
            }
            freeing = (e & SWEEP_FREES_AFTER) ? 256 : 0;
            unsigned used = (swept | swept >> 1) & 0x55u;  // bit 2j set when block j stays in use
            if (used != 0) {
                unsigned pairs = (used & 0x11u) + ((used >> 2) & 0x11u);  // counts of blocks 0-1 and 4-5
                in_use += (pairs & 0xFu) + (pairs >> 4);
                last_used = i * GC_BLOCKS_PER_ATB + unsigned(31 - __builtin_clz(used)) / 2;
            }
        }
        a->gc_last_used_block = last_used;
        live += in_use;
        hv_state_mem_area_t *next = a->next;
        if (prev != nullptr && in_use == 0) {
            // An added area with nothing left in it goes back to the port.
            prev->next = next;
            last_holding_area = nullptr;
            hv_hal_heap_area_free(a);
        } else {
            prev = a;
        }
        a = next;
    }
    live_blocks_after_collect = live;
}

// First fit of n blocks in area a, from its remembered table position. Answers the last block of the run,
// or SIZE_MAX. After a table byte whose blocks are all in use (or all free and still short of the run), the
// eight bytes after it are passed at once while they are alike; other bytes are looked at block by block.
// A search for two or more blocks starts where its area's RunSearchStart allows and leaves there what it saw.
size_t find_free_run(hv_state_mem_area_t *a, size_t n) {
    size_t run = 0;
    const uint8_t *atb = a->gc_alloc_table_start;
    const size_t len = a->gc_alloc_table_byte_len;
    constexpr size_t WORD_BYTES = sizeof(uint64_t);
    constexpr size_t WORD_BLOCKS = WORD_BYTES * GC_BLOCKS_PER_ATB;
    size_t i = a->gc_last_free_atb_index;
    RunSearchStart *starts = n >= 2 ? run_search_start(a) : nullptr;
    // The longest listed run length not above n: a run of n blocks holds one of it. The search vouches for that
    // length and longer ones; `reached` is the block at which the run count first reached each of them.
    size_t first = 0;
    size_t reached[N_RUN_LENGTHS];
    if (starts != nullptr) {
        while (first + 1 < N_RUN_LENGTHS && RUN_LENGTHS[first + 1] <= n) {
            ++first;
        }
        // A run of that length beginning below 4 * atb - (length - 1) would lie whole below 4 * atb.
        size_t bound = 4 * starts->atb[first];
        size_t from = bound >= RUN_LENGTHS[first] - 1 ? (bound - (RUN_LENGTHS[first] - 1)) / GC_BLOCKS_PER_ATB : 0;
        if (from > i) {
            i = from;
        }
        for (size_t &r : reached) {
            r = SIZE_MAX;
        }
    }
    size_t next_length = first;  // the first length not yet reached
    // The run count went up to `run`, its last block being `last`.
    auto count_up = [&](size_t last) {
        while (starts != nullptr && next_length < N_RUN_LENGTHS && run >= RUN_LENGTHS[next_length]) {
            reached[next_length] = last - (run - RUN_LENGTHS[next_length]);
            ++next_length;
        }
    };
    auto done = [&](size_t end_block) {
        if (starts != nullptr) {
            size_t unreached = end_block == SIZE_MAX ? len : (end_block + 1) / GC_BLOCKS_PER_ATB;
            for (size_t k = first; k < N_RUN_LENGTHS; ++k) {
                size_t start = reached[k] == SIZE_MAX ? unreached : reached[k] / GC_BLOCKS_PER_ATB;
                if (start > starts->atb[k]) {
                    starts->atb[k] = start;
                }
            }
        }
        return end_block;
    };
    constexpr uint64_t LOW_BITS = 0x5555555555555555u;  // bit 2j: block j is not free
    // The eight table bytes after byte i, when they all lie in the table.
    auto next_word = [&](size_t at, uint64_t *word) {
        if (at + 1 + WORD_BYTES > len) {
            return false;
        }
        memcpy(word, atb + at + 1, WORD_BYTES);
        return true;
    };
    for (; i < len; ++i) {
        uint8_t byte = atb[i];
        uint64_t word;
        if (byte == 0 && run + GC_BLOCKS_PER_ATB < n) {
            run += GC_BLOCKS_PER_ATB;  // four free blocks, and still short
            count_up(i * GC_BLOCKS_PER_ATB + GC_BLOCKS_PER_ATB - 1);
            while (run + WORD_BLOCKS < n && next_word(i, &word) && word == 0) {
                run += WORD_BLOCKS;
                i += WORD_BYTES;
                count_up(i * GC_BLOCKS_PER_ATB + GC_BLOCKS_PER_ATB - 1);
            }
            continue;
        }
        if (((byte | (byte >> 1)) & 0x55) == 0x55) {
            run = 0;  // four blocks in use
            // Eight bytes at a time only inside a longer stretch in use: a lone byte in use among free blocks
            // would pay a wasted word test.
            if (i + 1 < len && ((atb[i + 1] | (atb[i + 1] >> 1)) & 0x55) == 0x55) {
                // As two 32-bit halves: a 64-bit shift costs several instructions on a 32-bit machine.
                constexpr uint32_t LOW_BITS_32 = uint32_t(LOW_BITS);
                while (next_word(i, &word)) {
                    uint32_t lo = uint32_t(word), hi = uint32_t(word >> 32);
                    if (((lo | lo >> 1) & (hi | hi >> 1) & LOW_BITS_32) != LOW_BITS_32) {
                        break;
                    }
                    i += WORD_BYTES;
                }
            }
            continue;
        }
        for (unsigned j = 0; j < GC_BLOCKS_PER_ATB; ++j) {
            if (((byte >> (2 * j)) & 3) == AT_FREE) {
                ++run;
                count_up(i * GC_BLOCKS_PER_ATB + j);
                if (run >= n) {
                    return done(i * GC_BLOCKS_PER_ATB + j);
                }
            } else {
                run = 0;
            }
        }
    }
    if (n == 1) {
        a->gc_last_free_atb_index = a->gc_alloc_table_byte_len;
    }
    return done(SIZE_MAX);
}

// Largest request first_fit_at_resume answers.
constexpr size_t RESUME_FIT_MAX_BLOCKS = 4;

// First fit of n blocks (1 to RESUME_FIT_MAX_BLOCKS) among the eight blocks of the two table bytes of area a
// where the free search resumes: no block before them is free, so the first run of n free blocks there is the
// first fit of the whole heap. Answers the last block of the run, or SIZE_MAX when there is none.
inline size_t first_fit_at_resume(const hv_state_mem_area_t *a, size_t n) {
    size_t i = a->gc_last_free_atb_index;
    size_t len = a->gc_alloc_table_byte_len;
    if (i >= len) {
        return SIZE_MAX;
    }
    const uint8_t *atb = a->gc_alloc_table_start;
    // Past the table's end the blocks count as used (the gap byte after it is zero, as if free).
    unsigned two = atb[i] | (i + 1 < len ? unsigned(atb[i + 1]) << 8 : 0x5500u);
    unsigned free = ~(two | two >> 1) & 0x5555u;  // bit 2k set when block k is free
    unsigned runs = free;
    for (size_t k = 1; k < n; ++k) {
        runs &= free >> (2 * k);
    }
    if (runs == 0) {
        return SIZE_MAX;
    }
    return i * GC_BLOCKS_PER_ATB + unsigned(__builtin_ctz(runs)) / 2 + n - 1;
}

// Total blocks of all areas.
size_t heap_blocks() {
    size_t total = 0;
    for (hv_state_mem_area_t *a = &mem().area; a != nullptr; a = a->next) {
        total += area_blocks(a);
    }
    return total;
}

// Whether a full heap should grow before it collects (see ROOMY_PORT_BYTES).
bool grow_before_collecting() {
    size_t heap_bytes = heap_blocks() * GC_BYTES_PER_BLOCK;
    size_t target = GROW_FIRST_LIVE_FACTOR * live_blocks_after_collect * GC_BYTES_PER_BLOCK;
    if (target < GROW_FIRST_MIN_BYTES) {
        target = GROW_FIRST_MIN_BYTES;
    }
    return heap_bytes < target && gc_get_max_new_split() >= ROOMY_PORT_BYTES;
}

// Asks the port for a further area able to hold n blocks, about as large as the heap so far.
bool grow_heap(size_t n_blocks) {
    if (n_blocks > SIZE_MAX / (2 * GC_BYTES_PER_BLOCK)) {
        return false;  // no area of that size can exist; the size computation would overflow
    }
    size_t needed = compute_heap_size(n_blocks);
    size_t avail = gc_get_max_new_split();
    if (needed > avail) {
        return false;
    }
    size_t size = compute_heap_size(heap_blocks());
    if (size < needed) {
        size = needed;
    }
    if (size > avail) {
        size = avail;
    }
    void *block = hv_hal_heap_area_alloc(size);
    if (block == nullptr) {
        return false;
    }
    gc_add(block, (uint8_t *)block + size);
    return true;
}

}  // namespace

// ---- set-up ----

void gc_init(void *start, void *end) {
    hv_state_mem_t &m = mem();
    last_holding_area = nullptr;
    area_setup(&m.area, (uint8_t *)start, (uint8_t *)end);
    m.gc_stack_overflow = 0;
    m.gc_auto_collect_enabled = 1;
    m.gc_last_free_area = &m.area;
    lock_depth() = 0;
}

void gc_add(void *start, void *end) {
    hv_state_mem_area_t *a = (hv_state_mem_area_t *)start;
    area_setup(a, (uint8_t *)start + AREA_RECORD_BYTES, (uint8_t *)end);
    hv_state_mem_area_t *last = &mem().area;
    while (last->next != nullptr) {
        last = last->next;
    }
    last->next = a;
}

void gc_deinit(void) {
    gc_sweep_all();
    hv_state_mem_t &m = mem();
    memset(&m.area, 0, sizeof(m.area));
    last_holding_area = nullptr;
    // No heap exists until the next gc_init: an allocation now is a fault, not a silent new area.
    m.gc_last_free_area = nullptr;
}

size_t compute_heap_size(size_t n_blocks) {
    size_t m = (n_blocks + 3) & ~size_t(3);
    size_t bytes = 16 * m + 68 + m / 4 + 2 * ((m + 7) / 8);
    return bytes & ~size_t(15);
}

// ---- allocation ----

void *gc_alloc(size_t n_bytes, unsigned alloc_flags) {
    if (n_bytes > SIZE_MAX - (GC_BYTES_PER_BLOCK - 1)) {
        return nullptr;
    }
    size_t n_blocks = (n_bytes + GC_BYTES_PER_BLOCK - 1) / GC_BYTES_PER_BLOCK;
    if (n_blocks == 0) {
        return nullptr;
    }
    if (lock_depth() != 0) {
        return nullptr;
    }
    hv_state_mem_t &m = mem();
    if (m.gc_last_free_area == nullptr) {
        hv_hal_fatal_restart(hv_hal_fatal_t::GC_ALLOC_OUTSIDE_VM);
    }
    if (debug_active) [[unlikely]] {
        if (debug_fail_countdown != 0 && --debug_fail_countdown == 0) {
            update_debug_active();
            return nullptr;
        }
        if (debug_collect_before_alloc && m.gc_auto_collect_enabled) {
            gc_collect();
        }
    }

    hv_state_mem_area_t *a = m.gc_last_free_area;
    // The most common requests: a few blocks found where the search resumes are what the first-fit search
    // below would find.
    size_t end_block = n_blocks <= RESUME_FIT_MAX_BLOCKS ? first_fit_at_resume(a, n_blocks) : SIZE_MAX;
    if (end_block == SIZE_MAX) {
        bool collected = !m.gc_auto_collect_enabled;
        bool added = false;
        for (;;) {
            end_block = SIZE_MAX;
            for (a = m.gc_last_free_area; a != nullptr; a = a->next) {
                end_block = find_free_run(a, n_blocks);
                if (end_block != SIZE_MAX) {
                    break;
                }
            }
            if (end_block != SIZE_MAX) {
                break;
            }
            if (!collected && !added && grow_before_collecting() && grow_heap(n_blocks)) {
                added = true;
                continue;
            }
            if (!collected) {
                gc_collect();
                collected = true;
                continue;
            }
            if (added || !grow_heap(n_blocks)) {
                return nullptr;
            }
            added = true;
        }
    }

    size_t start_block = end_block + 1 - n_blocks;
    if (n_blocks == 1) {
        m.gc_last_free_area = a;
        a->gc_last_free_atb_index = (end_block + 1) / GC_BLOCKS_PER_ATB;
    }
    if (a->gc_last_used_block < end_block) {
        a->gc_last_used_block = end_block;
    }
    size_t first_in_byte = start_block % GC_BLOCKS_PER_ATB;
    if (first_in_byte + n_blocks <= GC_BLOCKS_PER_ATB) {
        // The run lies in one table byte and its blocks are FREE (zero bits): one OR sets HEAD and TAILs.
        constexpr uint8_t HEAD_AND_TAILS[GC_BLOCKS_PER_ATB + 1] = {0, 0x01, 0x09, 0x29, 0xA9};
        a->gc_alloc_table_start[start_block / GC_BLOCKS_PER_ATB] |=
            uint8_t(HEAD_AND_TAILS[n_blocks] << (2 * first_in_byte));
    } else {
        set_block_kind(a, start_block, AT_HEAD);
        mark_tail(a, start_block + 1, end_block + 1);
    }
    void *p = block_ptr(a, start_block);
    // Small sizes with a constant length, which the compiler writes in line.
    uint8_t *z = (uint8_t *)__builtin_assume_aligned(p, GC_BYTES_PER_BLOCK);
    switch (n_blocks) {
        case 1:
            memset(z, 0, GC_BYTES_PER_BLOCK);
            break;
        case 2:
            memset(z, 0, 2 * GC_BYTES_PER_BLOCK);
            break;
        case 3:
            memset(z, 0, 3 * GC_BYTES_PER_BLOCK);
            break;
        case 4:
            memset(z, 0, 4 * GC_BYTES_PER_BLOCK);
            break;
        default:
            memset(z, 0, n_blocks * GC_BYTES_PER_BLOCK);
            break;
    }
    uint8_t bit = uint8_t(1u << (start_block % GC_BLOCKS_PER_FTB));
    uint8_t &finaliser = a->gc_finaliser_table_start[start_block / GC_BLOCKS_PER_FTB];
    uint8_t &collect = a->gc_collect_table_start[start_block / GC_BLOCKS_PER_FTB];
    finaliser = (alloc_flags & GC_ALLOC_FLAG_HAS_FINALISER) ? uint8_t(finaliser | bit) : uint8_t(finaliser & ~bit);
    collect = (alloc_flags & GC_ALLOC_FLAG_DO_NOT_COLLECT) ? uint8_t(collect & ~bit) : uint8_t(collect | bit);
    return p;
}

void gc_free(void *ptr) {
    if (ptr == nullptr || lock_depth() > 1) {
        return;
    }
    if ((uintptr_t(ptr) & (GC_BYTES_PER_BLOCK - 1)) != 0) {
        return;  // not the start of an allocation
    }
    hv_state_mem_area_t *a = area_holding(ptr);
    if (a == nullptr) {
        return;
    }
    size_t b = block_of(a, ptr);
    unsigned kind = block_kind(a, b);
    if (!(kind == AT_HEAD || (kind == AT_MARK && lock_depth() == 1))) {
        return;
    }
    bit_clear(a->gc_finaliser_table_start, b);
    set_run_kind(a, b, b + alloc_blocks(a, b), AT_FREE);
    note_freed(a, b);
}

size_t gc_nbytes(const void *ptr) {
    size_t b;
    hv_state_mem_area_t *a = head_of(ptr, &b);
    if (a == nullptr) {
        return 0;
    }
    return alloc_blocks(a, b) * GC_BYTES_PER_BLOCK;
}

void *gc_realloc(void *ptr, size_t n_bytes, bool allow_move) {
    if (ptr == nullptr) {
        return gc_alloc(n_bytes, 0);
    }
    if (n_bytes == 0) {
        gc_free(ptr);
        return nullptr;
    }
    if (lock_depth() != 0) {
        return nullptr;
    }
    if (n_bytes > SIZE_MAX - (GC_BYTES_PER_BLOCK - 1)) {
        return nullptr;
    }
    size_t b;
    hv_state_mem_area_t *a = head_of(ptr, &b);
    if (a == nullptr) {
        return nullptr;  // not the start of a live allocation
    }
    size_t new_blocks = (n_bytes + GC_BYTES_PER_BLOCK - 1) / GC_BYTES_PER_BLOCK;
    size_t max_block = area_blocks(a);
    size_t n_blocks = 1;
    size_t n_free = 0;
    for (size_t i = b + 1; i < max_block && n_blocks + n_free < new_blocks; ++i) {
        unsigned kind = block_kind(a, i);
        if (kind == AT_TAIL && n_free == 0) {
            ++n_blocks;
        } else if (kind == AT_FREE) {
            ++n_free;
        } else {
            break;
        }
    }
    // The loop stops counting once the new size is reached; count the rest of the allocation for shrinking.
    while (b + n_blocks < max_block && n_free == 0 && block_kind(a, b + n_blocks) == AT_TAIL) {
        ++n_blocks;
    }

    if (new_blocks == n_blocks) {
        return ptr;
    }
    if (new_blocks < n_blocks) {
        set_run_kind(a, b + new_blocks, b + n_blocks, AT_FREE);
        note_freed(a, b + new_blocks);
        return ptr;
    }
    if (new_blocks <= n_blocks + n_free) {
        mark_tail(a, b + n_blocks, b + new_blocks);
        if (a->gc_last_used_block < b + new_blocks - 1) {
            a->gc_last_used_block = b + new_blocks - 1;
        }
        memset(block_ptr(a, b + n_blocks), 0, (new_blocks - n_blocks) * GC_BYTES_PER_BLOCK);
        return ptr;
    }
    if (!allow_move) {
        return nullptr;
    }
    unsigned flags = 0;
    if (bit_get(a->gc_finaliser_table_start, b)) {
        flags |= GC_ALLOC_FLAG_HAS_FINALISER;
    }
    if (!bit_get(a->gc_collect_table_start, b)) {
        flags |= GC_ALLOC_FLAG_DO_NOT_COLLECT;
    }
    // The old block stays reachable through `ptr` (on this stack) if the allocation below collects.
    void *new_ptr = gc_alloc(n_bytes, flags);
    if (new_ptr == nullptr) {
        return nullptr;
    }
    memcpy(new_ptr, ptr, n_blocks * GC_BYTES_PER_BLOCK);
    gc_free(ptr);
    return new_ptr;
}

// ---- collection ----

void gc_collect_start(void) {
    if (lock_depth() & 1) {
        nested_collection = true;
        return;
    }
    lock_depth() |= 1;
    mem().gc_stack_overflow = 0;
    // The state's root words, then the live part of the Python stack.
    void **roots = (void **)&HV_STATE_ROOTS_START();
    void **roots_end = (void **)&HV_STATE_ROOTS_END();
    gc_collect_root(roots, size_t(roots_end - roots));
    void **ps = (void **)HV_STATE_THREAD(pystack_start);
    void **pc = (void **)HV_STATE_THREAD(pystack_cur);
    if (ps != nullptr && pc > ps) {
        gc_collect_root(ps, size_t(pc - ps));
    }
}

// The full collection, in the order of the root set: the state's root words and the Python stack, the
// registers and the C stack, the mount-table head with the interned-string chunk words after it, and the
// roots the system keeps outside the interpreter state (queued background work, displays, radios).
void gc_collect(void) {
    gc_collect_start();
    gc_helper_collect_regs_and_stack();
    gc_collect_root((void **)&HV_STATE_VM(vfs_mount_table), 4);
    hv_hal_gc_collect_roots();
    gc_collect_end();
}

void gc_collect_root(void **ptrs, size_t len) {
    if (nested_collection) {
        return;
    }
    mark_range_unchecked(ptrs, ptrs + len);
}

// The registers go into an array on this frame, so scanning from it up to the stack top covers them, this
// frame's saved registers and every caller's frame.
__attribute__((no_sanitize_address, noinline)) void gc_helper_collect_regs_and_stack(void) {
    uintptr_t regs[GC_HELPER_REGS_WORDS];
    if (nested_collection) {
        return;
    }
    gc_helper_get_regs_and_sp(regs);
    void *const *top = (void *const *)HV_STATE_THREAD(stack_top);
    void *const *from = (void *const *)regs;
    if (top > from) {
        mark_range_unchecked(from, top);
    }
}

void gc_collect_ptr(void *ptr) {
    if (nested_collection) {
        return;
    }
    mark_word(ptr);
}

void gc_collect_end(void) {
    if (nested_collection) {
        nested_collection = false;
        return;
    }
    hv_state_mem_t &m = mem();
    while (m.gc_stack_overflow) {
        m.gc_stack_overflow = 0;
        for (hv_state_mem_area_t *a = &m.area; a != nullptr; a = a->next) {
            size_t n = area_blocks(a);
            for (size_t b = 0; b < n; ++b) {
                if (block_kind(a, b) == AT_MARK) {
                    mark_subtree(a, b);
                }
            }
        }
    }
    run_finalisers();
    sweep();
    ++debug_collections;
    m.gc_last_free_area = &m.area;
    for (hv_state_mem_area_t *a = &m.area; a != nullptr; a = a->next) {
        a->gc_last_free_atb_index = 0;
    }
    forget_run_search_starts();
    lock_depth() &= uint16_t(~1u);
#if HV_GC_COLLECT_BEFORE_ALLOC
    // The stress build also checks the heap after every collection.
    if (!gc_verify()) {
        __builtin_trap();
    }
#endif
}

void gc_sweep_all(void) {
    if (mem().gc_last_free_area == nullptr || (lock_depth() & 1)) {
        return;  // no heap, or a collection is running
    }
    lock_depth() |= 1;
    mem().gc_stack_overflow = 0;
    gc_collect_end();
}

// ---- queries ----

void gc_info(gc_info_t *info) {
    memset(info, 0, sizeof(*info));
    for (hv_state_mem_area_t *a = &mem().area; a != nullptr; a = a->next) {
        size_t n = area_blocks(a);
        info->total += size_t(a->gc_pool_end - a->gc_pool_start);
        size_t free_run = 0;
        size_t alloc_len = 0;
        auto end_alloc = [&]() {
            if (alloc_len == 1) {
                ++info->num_1block;
            } else if (alloc_len == 2) {
                ++info->num_2block;
            }
            if (alloc_len > info->max_block) {
                info->max_block = alloc_len;
            }
            alloc_len = 0;
        };
        for (size_t b = 0; b < n; ++b) {
            unsigned kind = block_kind(a, b);
            if (kind == AT_FREE) {
                end_alloc();
                ++free_run;
                if (free_run > info->max_free) {
                    info->max_free = free_run;
                }
                info->free += GC_BYTES_PER_BLOCK;
                continue;
            }
            free_run = 0;
            if (kind == AT_TAIL) {
                ++alloc_len;
            } else {
                end_alloc();
                alloc_len = 1;
            }
            info->used += GC_BYTES_PER_BLOCK;
        }
        end_alloc();
    }
    info->max_new_split = gc_get_max_new_split();
}

bool gc_is_locked(void) { return lock_depth() != 0; }

bool gc_alloc_possible(void) { return mem().area.gc_pool_start != nullptr; }

bool gc_ptr_on_heap(const void *ptr) { return area_holding(ptr) != nullptr; }

hv_state_mem_area_t *gc_get_ptr_area(const void *ptr) {
    if ((uintptr_t(ptr) & (GC_BYTES_PER_BLOCK - 1)) != 0) {
        return nullptr;
    }
    return area_holding(ptr);
}

void gc_enable(void) { mem().gc_auto_collect_enabled = 1; }

void gc_disable(void) { mem().gc_auto_collect_enabled = 0; }

bool gc_is_enabled(void) { return mem().gc_auto_collect_enabled != 0; }

// The largest block the allocator beneath the heap could hand out now.
size_t gc_get_max_new_split(void) { return hv_hal_heap_area_largest_free(); }

void gc_debug_fail_after(size_t n) {
    debug_fail_countdown = n;
    update_debug_active();
}

bool gc_verify(void) {
    hv_state_mem_t &m = mem();
    if (m.gc_last_free_area == nullptr) {
        return true;  // no heap
    }
    bool collecting = (lock_depth() & 1) != 0;
    bool before_last_free_area = true;
    for (hv_state_mem_area_t *a = &m.area; a != nullptr; a = a->next) {
        if (a == m.gc_last_free_area) {
            before_last_free_area = false;
        }
        size_t len = a->gc_alloc_table_byte_len;
        size_t n = area_blocks(a);
        if (a->gc_alloc_table_start[len] != 0 || (uintptr_t(a->gc_pool_start) & (GC_BYTES_PER_BLOCK - 1)) != 0
            || size_t(a->gc_pool_end - a->gc_pool_start) != n * GC_BYTES_PER_BLOCK
            || a->gc_collect_table_start + (n + 7) / 8 > a->gc_pool_start) {
            return false;  // layout
        }
        for (size_t b = 0; b < n; ++b) {
            unsigned kind = block_kind(a, b);
            if (kind == AT_TAIL && (b == 0 || block_kind(a, b - 1) == AT_FREE)) {
                return false;  // a TAIL must continue an allocation
            }
            if (kind == AT_MARK && !collecting) {
                return false;
            }
            if (kind == AT_FREE && (before_last_free_area || b / GC_BLOCKS_PER_ATB < a->gc_last_free_atb_index)) {
                return false;  // the free search would miss this block
            }
            if (kind != AT_FREE && b > a->gc_last_used_block) {
                return false;  // sweeps and finaliser scans would miss this block
            }
        }
    }
    return !before_last_free_area;  // the last free area is one of the areas
}

size_t gc_debug_collections(void) { return debug_collections; }

uint64_t gc_sweep_generation(void) { return sweep_generation; }

void gc_debug_collect_before_alloc(bool on) {
    debug_collect_before_alloc = on;
    update_debug_active();
}
