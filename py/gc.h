// The garbage-collected heap: a conservative, non-moving mark-and-sweep collector over 16-byte blocks.
//
// The heap is a list of areas. Each area holds an allocation table (two bits per block), a zero gap byte,
// a finaliser table and a collect table (one bit per block each), and a 16-byte aligned pool of blocks that
// ends exactly at the end of the area. The first area's record lives in the memory state; an area added
// later keeps its record in its own first 36 bytes. All entry points run on the interpreter's thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Allocation flags of gc_alloc.
enum : unsigned {
    GC_ALLOC_FLAG_HAS_FINALISER = 1,   // run the object's __del__ when it dies
    GC_ALLOC_FLAG_DO_NOT_COLLECT = 2,  // plain data: the contents are never scanned for pointers
};

inline constexpr size_t GC_BYTES_PER_BLOCK = 16;
inline constexpr size_t GC_BLOCKS_PER_ATB = 4;  // blocks per allocation-table byte
inline constexpr size_t GC_BLOCKS_PER_FTB = 8;  // blocks per finaliser/collect-table byte
inline constexpr size_t GC_MARK_STACK_SIZE = 64;

// One heap area. Invariants:
// - the pool is [gc_pool_start, gc_pool_end), 16-byte aligned, 4 * gc_alloc_table_byte_len blocks, and
//   lies after all tables;
// - the byte right after the allocation table is always 0, so a scan for TAIL blocks stops there;
// - no FREE block lies in the allocation-table bytes before gc_last_free_atb_index;
// - no block above gc_last_used_block is in use.
typedef struct hv_state_mem_area_t {
    struct hv_state_mem_area_t *next;
    uint8_t *gc_alloc_table_start;
    size_t gc_alloc_table_byte_len;
    uint8_t *gc_finaliser_table_start;
    uint8_t *gc_collect_table_start;
    uint8_t *gc_pool_start;
    uint8_t *gc_pool_end;
    size_t gc_last_free_atb_index;
    size_t gc_last_used_block;
} hv_state_mem_area_t;

static_assert(sizeof(hv_state_mem_area_t) == 36, "an added area keeps its record in its first 36 bytes");

// The heap's part of the interpreter state.
typedef struct hv_state_mem_t {
    hv_state_mem_area_t area;  // the first area
    int gc_stack_overflow;     // the mark stack overflowed: marked blocks must be rescanned
    size_t gc_block_stack[GC_MARK_STACK_SIZE];
    hv_state_mem_area_t *gc_area_stack[GC_MARK_STACK_SIZE];
    uint16_t gc_auto_collect_enabled;
    hv_state_mem_area_t *gc_last_free_area;  // where the free search starts; no free block before it
} hv_state_mem_t;

typedef struct gc_info_t {
    size_t total;          // pool bytes of all areas
    size_t used;           // bytes in HEAD and TAIL blocks
    size_t free;           // bytes in FREE blocks
    size_t max_free;       // longest free run, in blocks
    size_t num_1block;     // allocations of one block
    size_t num_2block;     // allocations of two blocks
    size_t max_block;      // longest allocation, in blocks
    size_t max_new_split;  // bytes the port could supply for a new area now
} gc_info_t;

void gc_init(void *start, void *end);
void gc_add(void *start, void *end);
void gc_deinit(void);

void *gc_alloc(size_t n_bytes, unsigned alloc_flags);
void gc_free(void *ptr);
void *gc_realloc(void *ptr, size_t n_bytes, bool allow_move);
// Bytes allocated for `ptr` (a multiple of 16), or 0 when it is not the start of a live allocation.
size_t gc_nbytes(const void *ptr);

// Collection. gc_collect is the full collection with all its roots: the state's, the registers and the C
// stack, the mount table, and those the system reports (hv_hal_gc_collect_roots); it brackets the roots with
// gc_collect_start and gc_collect_end.
void gc_collect(void);
void gc_collect_start(void);
void gc_collect_root(void **ptrs, size_t len);
void gc_collect_ptr(void *ptr);
void gc_collect_end(void);
void gc_sweep_all(void);
// Marks the callee-saved registers and the C stack from the caller's frame up to the recorded stack top.
void gc_helper_collect_regs_and_stack(void);

void gc_info(gc_info_t *info);
bool gc_is_locked(void);
bool gc_alloc_possible(void);
bool gc_ptr_on_heap(const void *ptr);
hv_state_mem_area_t *gc_get_ptr_area(const void *ptr);
size_t compute_heap_size(size_t n_blocks);

// Automatic collection (the gc module's enable/disable).
void gc_enable(void);
void gc_disable(void);
bool gc_is_enabled(void);

// The largest area the system could hand out now (hv_hal_heap_area_largest_free).
size_t gc_get_max_new_split(void);

// Debugging aids for tests, both a single predictable branch when off:
// - with a count n > 0, the n-th allocation from now fails (as if the heap were full) and the count stops;
// - with collect-before-alloc on, every allocation first runs a full collection, so that a pointer held only
//   where the collector does not look is freed at once. The build option ONDREL_GC_STRESS turns it on from
//   the start.
void gc_debug_fail_after(size_t n);
void gc_debug_collect_before_alloc(bool on);
// Collections run since start-up (a counter for tests and benchmarks).
size_t gc_debug_collections(void);
// Changes at every sweep (each collection, and the sweep at the end of a run) and every area set-up. Heap memory
// that only the collector frees, such as the bytes of a str (owned by the record alone and never freed by code),
// holds the same bytes while this count is unchanged.
uint64_t gc_sweep_generation(void);
// Checks the invariants of every area (layout, block sequences, the free-search and last-used marks);
// false at the first that does not hold. For tests.
bool gc_verify(void);
