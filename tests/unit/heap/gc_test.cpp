// The collected heap: layout, allocation, freeing and resizing, marking from roots, the stack and the
// registers, finalisers, growth by areas and their return, and failures.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "py/gc.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/state.h"
#include "supervisor/background_callback.h"
#include "supervisor/port.h"
#include "tests/unit/heap/heap_fixture.h"

namespace {

using Heap = HeapTest;

// ---- layout ----

TEST_F(Heap, FirstAreaOf8KiBHas496Blocks) {
    hv_state_mem_area_t &a = HV_STATE_MEM().area;
    EXPECT_EQ(a.gc_alloc_table_byte_len, 124u);
    EXPECT_EQ(a.gc_pool_end - a.gc_pool_start, 7936);
    EXPECT_EQ(a.gc_pool_end, (uint8_t *)first_area + first_area_bytes);
    EXPECT_EQ(a.gc_collect_table_start + 62, (uint8_t *)first_area + 249);
    gc_info_t info;
    gc_info(&info);
    EXPECT_EQ(info.total, 7936u);
    EXPECT_EQ(info.used, 0u);
    EXPECT_EQ(info.free, 7936u);
    EXPECT_TRUE(gc_alloc_possible());
}

// Every added area of compute_heap_size(n) bytes holds at least n blocks, its tables end before its pool, and
// the pool ends inside the block, whatever the start alignment the port hands out.
TEST_F(Heap, AddedAreaOfComputedSizeHoldsTheBlocks) {
    for (size_t n : {1u, 2u, 3u, 4u, 5u, 17u, 63u, 64u, 65u, 100u, 496u, 1000u, 4095u}) {
        for (size_t misalign : {0u, 4u, 8u, 12u}) {
            size_t size = compute_heap_size(n);
            EXPECT_EQ(size % 16, 0u);
            std::vector<uint8_t> buf(size + 32);
            uint8_t *start = (uint8_t *)(((uintptr_t)buf.data() + 15) & ~uintptr_t(15)) + misalign;
            hv_state_mem_t saved = HV_STATE_MEM();
            gc_add(start, start + size);
            hv_state_mem_area_t *a = (hv_state_mem_area_t *)start;
            EXPECT_GE(a->gc_alloc_table_byte_len * 4, n) << n << " blocks, +" << misalign;
            EXPECT_LE(a->gc_collect_table_start + (a->gc_alloc_table_byte_len * 4 + 7) / 8, a->gc_pool_start);
            EXPECT_LE(a->gc_pool_end, start + size);
            EXPECT_EQ((uintptr_t)a->gc_pool_start % 16, 0u);
            HV_STATE_MEM() = saved;  // unlink the scratch area again
            HV_STATE_MEM().area.next = nullptr;
        }
    }
    EXPECT_EQ(compute_heap_size(496), (16u * 496 + 68 + 124 + 124) & ~15u);
}

// With an odd table length the two bit tables round up by half a byte each; an area one byte too short for
// them and the pool gets one table byte less instead of tables that run into the pool.
TEST_F(Heap, OddTableLengthNeverLetsTablesOverlapThePool) {
    alignas(16) static uint8_t buf[16 * 600];
    for (size_t a : {1u, 3u, 125u}) {
        size_t total = 66 * a + 1;  // what the table formula gives `a` for, though 66a + 2 bytes are needed
        uint8_t *end = buf + sizeof(buf);
        hv_state_mem_t saved = HV_STATE_MEM();
        gc_init(end - total, end);
        hv_state_mem_area_t &area = HV_STATE_MEM().area;
        EXPECT_EQ(area.gc_alloc_table_byte_len, a - 1) << a;
        EXPECT_LE(area.gc_collect_table_start + (area.gc_alloc_table_byte_len * 4 + 7) / 8, area.gc_pool_start);
        HV_STATE_MEM() = saved;
    }
}

// The invariant check notices broken tables (every test runs it at the end).
TEST_F(Heap, VerifyNoticesBrokenTables) {
    uint8_t *p = (uint8_t *)gc_alloc(16, 0);
    gc_alloc(16, 0);
    EXPECT_TRUE(gc_verify());
    hv_state_mem_area_t &a = HV_STATE_MEM().area;
    uint8_t saved = a.gc_alloc_table_start[0];
    a.gc_alloc_table_start[0] = 0x08;  // block 0 FREE, block 1 TAIL
    EXPECT_FALSE(gc_verify());
    a.gc_alloc_table_start[0] = saved;
    size_t saved_last = a.gc_last_used_block;
    a.gc_last_used_block = 0;  // block 1 in use above it
    EXPECT_FALSE(gc_verify());
    a.gc_last_used_block = saved_last;
    gc_free(p);
    a.gc_last_free_atb_index = 1;  // block 0 free before it
    EXPECT_FALSE(gc_verify());
    a.gc_last_free_atb_index = 0;
    EXPECT_TRUE(gc_verify());
}

// ---- allocation, free, realloc ----

TEST_F(Heap, SizesRoundToBlocksAndComeBackZeroed) {
    EXPECT_EQ(gc_alloc(0, 0), nullptr);
    EXPECT_EQ(m_malloc(0), nullptr);
    uint8_t *p = (uint8_t *)gc_alloc(17, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((uintptr_t)p % 16, 0u);
    EXPECT_EQ(gc_nbytes(p), 32u);
    memset(p, 0xAB, 32);
    gc_free(p);
    EXPECT_FALSE(is_live(p));
    uint8_t *q = (uint8_t *)m_malloc(32);
    ASSERT_EQ(q, p);  // first fit reuses the freed blocks
    for (int i = 0; i < 32; ++i) {
        ASSERT_EQ(q[i], 0) << i;
    }
    gc_info_t info;
    gc_info(&info);
    EXPECT_EQ(info.used, 32u);
    EXPECT_EQ(info.num_2block, 1u);
}

TEST_F(Heap, PlacementIsFirstFitFromTheSearchPositionThroughAllocationsAndFrees) {
    // A model of the first area's blocks beside the heap: every allocation must land on the first run of free
    // blocks at or after the area's search position, whatever the allocator remembers to search faster.
    gc_disable();
    std::mt19937 rng(17);
    void *probe = gc_alloc(16, 0);
    hv_state_mem_area_t *a = gc_get_ptr_area(probe);
    ASSERT_EQ(a, &HV_STATE_MEM().area);
    gc_free(probe);
    const size_t blocks = a->gc_alloc_table_byte_len * 4;
    std::vector<bool> used(blocks, false);
    std::vector<std::pair<void *, size_t>> live;  // pointer and blocks
    auto first_fit = [&](size_t n) {
        size_t run = 0;
        for (size_t b = a->gc_last_free_atb_index * 4; b < blocks; ++b) {
            run = used[b] ? 0 : run + 1;
            if (run == n) {
                return b + 1 - n;
            }
        }
        return SIZE_MAX;
    };
    for (int step = 0; step < 40000; ++step) {
        if (live.empty() || rng() % 5 < 3) {
            // Mostly single blocks, as objects are, with runs of up to 40 blocks between them; in the second
            // half short runs, whose holes lie side by side more often.
            size_t n = rng() % 2 ? 1 : step < 20000 ? 2 + rng() % 39 : 2 + rng() % 5;
            size_t expect = first_fit(n);
            if (expect == SIZE_MAX) {
                continue;  // it would take a new area
            }
            uint8_t *p = (uint8_t *)gc_alloc(n * 16, 0);
            ASSERT_EQ(size_t(p - a->gc_pool_start) / 16, expect) << "step " << step << ", " << n << " blocks";
            for (size_t b = expect; b < expect + n; ++b) {
                used[b] = true;
            }
            live.push_back({p, n});
        } else {
            size_t k = rng() % live.size();
            auto [p, n] = live[k];
            size_t first = size_t((uint8_t *)p - a->gc_pool_start) / 16;
            gc_free(p);
            for (size_t b = first; b < first + n; ++b) {
                used[b] = false;
            }
            live[k] = live.back();
            live.pop_back();
        }
    }
}

// The last free blocks of an area lie in its last table byte, followed by the zero gap byte: a short request
// that does not fit them goes to a new area, one that fits them lands there.
TEST_F(Heap, ShortRunsAtTheEndOfAnAreaStayInsideIt) {
    gc_disable();
    hv_state_mem_area_t *a = &HV_STATE_MEM().area;
    const size_t blocks = a->gc_alloc_table_byte_len * 4;
    for (;;) {
        uint8_t *p = (uint8_t *)gc_alloc(16, 0);
        ASSERT_EQ(gc_get_ptr_area(p), a);
        if (size_t(p - a->gc_pool_start) / 16 == blocks - 3) {
            break;  // two blocks left
        }
    }
    for (size_t n : {4, 3}) {
        void *p = gc_alloc(n * 16, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_NE(gc_get_ptr_area(p), a) << n << " blocks";
    }
    uint8_t *two = (uint8_t *)gc_alloc(32, 0);
    ASSERT_EQ(gc_get_ptr_area(two), a);
    EXPECT_EQ(size_t(two - a->gc_pool_start) / 16, blocks - 2);
    EXPECT_EQ(gc_nbytes(two), 32u);
    EXPECT_TRUE(gc_verify());
}

TEST_F(Heap, ImpossibleSizesFailWithoutGrowing) {
    for (size_t n : {SIZE_MAX, SIZE_MAX - 15, SIZE_MAX / 2, size_t(0x7FFFFFF0), size_t(1) << 20}) {
        EXPECT_EQ(gc_alloc(n, 0), nullptr) << n;
        EXPECT_EQ(m_malloc_maybe(n), nullptr) << n;
    }
    EXPECT_EQ(heap_area_count(), 1u);
    void *p = gc_alloc(16, 0);
    EXPECT_EQ(gc_realloc(p, SIZE_MAX, true), nullptr);
    EXPECT_EQ(gc_nbytes(p), 16u);
}

TEST_F(Heap, FreeIgnoresPointersThatAreNotAllocations) {
    uint8_t *p = (uint8_t *)gc_alloc(48, 0);
    int outside = 0;
    gc_free(nullptr);
    gc_free(&outside);
    gc_free(p + 4);
    gc_free(p + 16);  // a TAIL block
    EXPECT_EQ(gc_nbytes(p), 48u);
    gc_free(p);
    gc_free(p);  // already free
    EXPECT_FALSE(is_live(p));
}

TEST_F(Heap, ReallocShrinksAndGrowsInPlaceOrMoves) {
    uint8_t *a = (uint8_t *)gc_alloc(64, 0);
    uint8_t *b = (uint8_t *)gc_alloc(16, 0);
    ASSERT_EQ(b, a + 64);
    memset(a, 0x11, 64);

    EXPECT_EQ(gc_realloc(a, 60, false), a);  // same block count
    EXPECT_EQ(gc_realloc(a, 32, false), a);  // shrink in place
    EXPECT_EQ(gc_nbytes(a), 32u);
    EXPECT_EQ(a[31], 0x11);
    EXPECT_EQ(gc_realloc(a, 64, false), a);  // grow into the blocks just freed, zeroed
    EXPECT_EQ(a[31], 0x11);
    EXPECT_EQ(a[32], 0);
    EXPECT_EQ(a[63], 0);

    EXPECT_EQ(gc_realloc(a, 80, false), nullptr);  // b is in the way and moving is not allowed
    EXPECT_EQ(gc_nbytes(a), 64u);
    uint8_t *moved = (uint8_t *)gc_realloc(a, 80, true);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    EXPECT_FALSE(is_live(a));
    EXPECT_EQ(gc_nbytes(moved), 80u);
    EXPECT_EQ(moved[0], 0x11);
    EXPECT_EQ(moved[79], 0);

    EXPECT_EQ(gc_realloc(moved, 0, true), nullptr);
    EXPECT_FALSE(is_live(moved));
    void *fresh = gc_realloc(nullptr, 20, true);
    EXPECT_EQ(gc_nbytes(fresh), 32u);
}

TEST_F(Heap, MovedBlockKeepsItsScanAndFinaliserChoices) {
    void *keep = gc_alloc(16, GC_ALLOC_FLAG_DO_NOT_COLLECT);
    void *blocker = gc_alloc(16, 0);
    (void)blocker;
    void *child = gc_alloc(16, 0);
    ((void **)keep)[0] = child;
    void *moved = gc_realloc(keep, 48, true);
    ASSERT_NE(moved, keep);
    void *roots[] = {moved, blocker};
    collect_with_roots(roots, 2);
    EXPECT_TRUE(is_live(moved));
    EXPECT_FALSE(is_live(child));  // the moved block is still not scanned
}

TEST_F(Heap, FailedMoveLeavesTheOldBlock) {
    uint8_t *a = (uint8_t *)gc_alloc(32, 0);
    gc_alloc(16, 0);
    a[0] = 7;
    gc_debug_fail_after(1);
    EXPECT_EQ(gc_realloc(a, 64, true), nullptr);
    EXPECT_EQ(gc_nbytes(a), 32u);
    EXPECT_EQ(a[0], 7);
}

// ---- marking ----

TEST_F(Heap, OnlyPointersToTheStartOfAnAllocationKeepItAlive) {
    uint8_t *three = (uint8_t *)gc_alloc(48, 0);
    uint8_t *one = (uint8_t *)gc_alloc(16, 0);
    uint8_t *kept = (uint8_t *)gc_alloc(16, 0);
    void *roots[] = {three + 16, one + 4, kept};
    collect_with_roots(roots, 3);
    EXPECT_FALSE(is_live(three));
    EXPECT_FALSE(is_live(one));
    EXPECT_TRUE(is_live(kept));
    gc_info_t info;
    gc_info(&info);
    EXPECT_EQ(info.used, 16u);
}

TEST_F(Heap, ContentsAreScannedUnlessMarkedAsPlainData) {
    void **scanned = (void **)gc_alloc(32, 0);
    void **plain = (void **)gc_alloc(32, GC_ALLOC_FLAG_DO_NOT_COLLECT);
    void *via_scanned = gc_alloc(16, 0);
    void *via_plain = gc_alloc(16, 0);
    scanned[5] = via_scanned;  // in the second block
    plain[0] = via_plain;
    void *roots[] = {scanned, plain};
    collect_with_roots(roots, 2);
    EXPECT_TRUE(is_live(via_scanned));
    EXPECT_FALSE(is_live(via_plain));
    EXPECT_TRUE(is_live(plain));
}

// The sweep over allocations of every length and alignment, kept or dropped at random, freed ones among them:
// exactly the kept ones stay, each with all its blocks, the last used block is the last kept one and the
// free search finds the freed blocks again.
TEST_F(Heap, SweepKeepsExactlyTheMarkedAllocationsWithAllTheirBlocks) {
    gc_disable();
    std::mt19937 rng(5);
    hv_state_mem_area_t *a = &HV_STATE_MEM().area;
    for (int round = 0; round < 50; ++round) {
        struct Alloc {
            void *p;
            size_t n;
            bool kept;
        };
        std::vector<Alloc> all;
        std::vector<void *> roots;
        size_t blocks = 0;
        while (blocks < 380) {  // with the longest request, at most 492 of the 496 blocks
            size_t n = rng() % 3 ? 1 + rng() % 4 : rng() % 4 ? 5 + rng() % 20 : 33 + rng() % 80;
            void *p = gc_alloc(n * 16, GC_ALLOC_FLAG_DO_NOT_COLLECT);
            ASSERT_EQ(gc_get_ptr_area(p), a);
            blocks += n;
            unsigned fate = rng() % 8;
            if (fate == 0) {
                gc_free(p);  // already free when the collection comes
                continue;
            }
            all.push_back({p, n, fate < 4});
            if (fate < 4) {
                roots.push_back(p);
            }
        }
        collect_with_roots(roots.data(), roots.size());
        size_t used = 0, last = 0;
        for (const Alloc &al : all) {
            ASSERT_EQ(gc_nbytes(al.p), al.kept ? al.n * 16 : 0) << "round " << round;
            if (al.kept) {
                used += al.n * 16;
                size_t end = size_t((uint8_t *)al.p - a->gc_pool_start) / 16 + al.n - 1;
                last = end > last ? end : last;
            }
        }
        gc_info_t info;
        gc_info(&info);
        EXPECT_EQ(info.used, used);
        EXPECT_EQ(a->gc_last_used_block, last);
        ASSERT_TRUE(gc_verify());
        // Next round: drop everything.
        collect_with_roots(nullptr, 0);
        gc_info(&info);
        ASSERT_EQ(info.used, 0u);
    }
}

// A chain much longer than the mark stack is marked completely, through the overflow rescan; a cycle ends.
TEST_F(Heap, LongChainsAndCyclesAreMarkedCompletely) {
    gc_disable();
    void **head = nullptr;
    std::vector<void *> all;
    for (int i = 0; i < 400; ++i) {
        void **node = (void **)gc_alloc(16, 0);
        ASSERT_NE(node, nullptr);
        node[0] = head;
        // Also fan out, so the mark stack fills from one block.
        node[1] = i > 0 ? all[(size_t)i / 2] : nullptr;
        head = node;
        all.push_back(node);
    }
    ((void **)all[0])[2] = head;  // close a cycle
    void *garbage = gc_alloc(16, 0);
    void *roots[] = {head};
    collect_with_roots(roots, 1);
    for (void *p : all) {
        ASSERT_TRUE(is_live(p));
    }
    EXPECT_FALSE(is_live(garbage));
    EXPECT_EQ(HV_STATE_MEM().gc_stack_overflow, 0);
}

// A wide block: more than 64 children at once overflows the mark stack on the first level.
TEST_F(Heap, WideBlockWithMoreChildrenThanTheMarkStack) {
    const size_t n = 200;
    void **wide = (void **)gc_alloc(n * sizeof(void *), 0);
    for (size_t i = 0; i < n; ++i) {
        void **child = (void **)gc_alloc(16, 0);
        ASSERT_NE(child, nullptr);
        child[0] = gc_alloc(16, 0);  // a grandchild reached only through its parent
        wide[i] = child;
    }
    void *roots[] = {wide};
    collect_with_roots(roots, 1);
    for (size_t i = 0; i < n; ++i) {
        ASSERT_TRUE(is_live(wide[i]));
        ASSERT_TRUE(is_live(((void **)wide[i])[0])) << i;
    }
}

TEST_F(Heap, StateRootsAndTheLivePythonStackAreRoots) {
    void *in_state = gc_alloc(16, 0);
    void *on_pystack = gc_alloc(16, 0);
    void *above_pystack = gc_alloc(16, 0);
    heap_test_roots()[3] = in_state;
    void *pystack[4] = {on_pystack, nullptr, above_pystack, nullptr};
    HV_STATE_THREAD(pystack_start) = (uint8_t *)pystack;
    HV_STATE_THREAD(pystack_cur) = (uint8_t *)&pystack[2];
    collect_with_roots(nullptr, 0);
    HV_STATE_THREAD(pystack_start) = HV_STATE_THREAD(pystack_cur) = nullptr;
    EXPECT_TRUE(is_live(in_state));
    EXPECT_TRUE(is_live(on_pystack));
    EXPECT_FALSE(is_live(above_pystack));
}

// ---- the C stack and the registers ----

__attribute__((noinline)) void *make_one() {
    void **p = (void **)gc_alloc(32, 0);
    p[1] = gc_alloc(16, 0);
    return p;
}

// Allocates `n` blocks and forgets them; answers the first, disguised, so no copy of it stays on the stack.
__attribute__((noinline)) uintptr_t make_garbage(size_t n) {
    uintptr_t first = (uintptr_t)gc_alloc(16, 0) ^ 0x5a5a5a50u;
    for (size_t i = 1; i < n; ++i) {
        gc_alloc(16, 0);
    }
    return first;
}

// The stack and registers keep what they point to; what nothing points to is freed. The scan is
// conservative: a stale copy of an address in a dead part of a frame may keep a block alive, so the
// garbage is many blocks and nearly all of them must go.
TEST_F(Heap, StackKeepsReachableAndCollectionFreesTheRest) {
    heap_test_roots()[1] = gc_alloc(64, 0);  // away from the pool start, whose address set-up leaves behind
    void *volatile on_stack = make_one();
    volatile uintptr_t garbage = make_garbage(60);
    wipe_stack_below();
    gc_collect();
    EXPECT_TRUE(is_live(on_stack));
    EXPECT_TRUE(is_live(((void **)on_stack)[1]));
    uint8_t *first = (uint8_t *)(garbage ^ 0x5a5a5a50u);
    size_t still_live = 0;
    for (size_t i = 0; i < 60; ++i) {
        still_live += is_live(first + 16 * i);
    }
    EXPECT_LE(still_live, 3u);
}

// One block with a child; the address leaves only in disguise, so no copy of it remains on the stack.
__attribute__((noinline)) uintptr_t make_hidden() { return (uintptr_t)make_one() ^ 0x5a5a5a50u; }

void ignore_data(void *) {}

// Queued background work keeps its data alive until it has run.
TEST_F(Heap, QueuedBackgroundCallbackDataIsARoot) {
    static background_callback_t cb;
    heap_test_roots()[1] = gc_alloc(64, 0);  // away from the pool start
    volatile uintptr_t hidden = make_hidden();
    background_callback_add(&cb, ignore_data, (void *)(hidden ^ 0x5a5a5a50u));
    wipe_stack_below();
    gc_collect();
    EXPECT_TRUE(is_live((void *)(hidden ^ 0x5a5a5a50u)));
    background_callback_run_all();
}

#if defined(__i386__)
// Holds a pointer only in a callee-saved register (esi) across a collection.
__attribute__((noinline)) uintptr_t collect_with_pointer_in_register(uintptr_t hidden, uintptr_t key) {
    uintptr_t out;
    void (*collect)(void) = gc_collect;
    __asm__ volatile(
        "movl %1, %%esi\n\t"
        "xorl %2, %%esi\n\t"
        "call *%3\n\t"
        "movl %%esi, %0\n\t"
        : "=m"(out)
        : "m"(hidden), "m"(key), "m"(collect)
        : "esi", "eax", "ecx", "edx", "memory", "cc");
    return out;
}

TEST_F(Heap, RegistersAreRoots) {
    uintptr_t key = 0x5a5a5a50u;
    uintptr_t hidden = make_hidden();
    wipe_stack_below();
    void *p = (void *)collect_with_pointer_in_register(hidden, key);
    EXPECT_EQ(p, (void *)(hidden ^ key));
    EXPECT_TRUE(is_live(p));
    EXPECT_TRUE(is_live(((void **)p)[1]));
}
#endif

// ---- finalisers ----

int del_calls = 0;
int del_raises = 0;
const hv_obj_type_t *del_caught = nullptr;
void *del_last = nullptr;

hv_obj_t del_call(hv_obj_t fun, size_t n_args, size_t n_kw, const hv_obj_t *args);
HV_DEFINE_CONST_OBJ_TYPE(test_fun_type, HV_QSTR_, TYPEFLAG_NATIVE_FUNCTION, call, del_call);

struct test_fun_t {
    hv_obj_base_t base;
    int action;  // 0: count, 1: raise, 2: allocate and catch, 3: collect
};
test_fun_t del_count_fun = {{&test_fun_type}, 0};
test_fun_t del_raise_fun = {{&test_fun_type}, 1};
test_fun_t del_alloc_fun = {{&test_fun_type}, 2};
test_fun_t del_collect_fun = {{&test_fun_type}, 3};

hv_obj_t del_call(hv_obj_t fun, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    EXPECT_EQ(n_args, 1u);
    EXPECT_EQ(n_kw, 0u);
    ++del_calls;
    del_last = args[0];
    switch (((test_fun_t *)fun)->action) {
        case 1:
            ++del_raises;
            hv_raise_type(&hv_type_ValueError);
        case 2: {
            nlr_buf_t nlr;
            if (nlr_push(&nlr) == 0) {
                m_malloc(16);
                nlr_pop();
            } else {
                del_caught = ((hv_obj_base_t *)nlr.ret_val)->type;
            }
            break;
        }
        case 3:
            gc_collect();  // collections do not nest: this does nothing
            break;
        default:
            break;
    }
    return hv_const_none;
}

struct table_t {
    hv_map_elem_t elems[1];
};
table_t count_table, raise_table, alloc_table, collect_table;
hv_obj_dict_t count_dict, raise_dict, alloc_dict, collect_dict;

void init_dict(hv_obj_dict_t *dict, table_t *table, test_fun_t *fun) {
    table->elems[0].key = HV_OBJ_NEW_QSTR(HV_QSTR___del__);
    table->elems[0].value = HV_OBJ_FROM_PTR(fun);
    hv_map_init_fixed_table(&dict->map, 1, (const hv_obj_t *)table->elems);
}

struct dicts_init {
    dicts_init() {
        init_dict(&count_dict, &count_table, &del_count_fun);
        init_dict(&raise_dict, &raise_table, &del_raise_fun);
        init_dict(&alloc_dict, &alloc_table, &del_alloc_fun);
        init_dict(&collect_dict, &collect_table, &del_collect_fun);
    }
} dicts_init_once;

HV_DEFINE_CONST_OBJ_TYPE(counting_type, HV_QSTR_, 0, locals_dict, &count_dict);
HV_DEFINE_CONST_OBJ_TYPE(derived_type, HV_QSTR_, 0, parent, &counting_type);
HV_DEFINE_CONST_OBJ_TYPE(raising_type, HV_QSTR_, 0, locals_dict, &raise_dict);
HV_DEFINE_CONST_OBJ_TYPE(allocating_type, HV_QSTR_, 0, locals_dict, &alloc_dict);
HV_DEFINE_CONST_OBJ_TYPE(collecting_type, HV_QSTR_, 0, locals_dict, &collect_dict);
HV_DEFINE_CONST_OBJ_TYPE(plain_type, HV_QSTR_, 0);

class Finalisers : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        del_calls = del_raises = 0;
        del_caught = nullptr;
        del_last = nullptr;
    }
};

TEST_F(Finalisers, RunOnUnreachableObjectsOnly) {
    void *dead = hv_obj_malloc_with_finaliser_helper(16, &counting_type);
    void *alive = hv_obj_malloc_with_finaliser_helper(16, &counting_type);
    void *without = hv_obj_malloc_helper(16, &counting_type);  // no finaliser bit
    void *roots[] = {alive};
    collect_with_roots(roots, 1);
    EXPECT_EQ(del_calls, 1);
    EXPECT_EQ(del_last, dead);
    EXPECT_FALSE(is_live(dead));
    EXPECT_FALSE(is_live(without));
    collect_with_roots(roots, 1);
    EXPECT_EQ(del_calls, 1);  // the survivor's finaliser stays pending
    gc_sweep_all();
    EXPECT_EQ(del_calls, 2);
    EXPECT_EQ(del_last, alive);
    EXPECT_FALSE(is_live(alive));
}

TEST_F(Finalisers, FoundInANativeBaseAndSkippedWithoutTypeOrDel) {
    hv_obj_malloc_with_finaliser_helper(16, &derived_type);
    gc_alloc(16, GC_ALLOC_FLAG_HAS_FINALISER);  // type never stored
    hv_obj_malloc_with_finaliser_helper(16, &plain_type);
    collect_with_roots(nullptr, 0);
    EXPECT_EQ(del_calls, 1);
    gc_info_t info;
    gc_info(&info);
    EXPECT_EQ(info.used, 0u);
}

TEST_F(Finalisers, FreedObjectRunsNoFinaliser) {
    void *p = hv_obj_malloc_with_finaliser_helper(16, &counting_type);
    gc_free(p);
    void *q = gc_alloc(16, 0);  // the same block, without a finaliser now
    EXPECT_EQ(q, p);
    ((hv_obj_base_t *)q)->type = &counting_type;
    gc_sweep_all();
    EXPECT_EQ(del_calls, 0);
}

TEST_F(Finalisers, RaisingFinaliserIsReportedAndTheCollectionCompletes) {
    hv_obj_malloc_with_finaliser_helper(16, &raising_type);
    hv_obj_malloc_with_finaliser_helper(16, &counting_type);
    collect_with_roots(nullptr, 0);
    EXPECT_EQ(del_raises, 1);
    EXPECT_EQ(del_calls, 2);
    EXPECT_FALSE(gc_is_locked());
    gc_info_t info;
    gc_info(&info);
    EXPECT_EQ(info.used, 0u);
}

TEST_F(Finalisers, AllocationInsideAFinaliserFailsWithMemoryError) {
    hv_obj_malloc_with_finaliser_helper(16, &allocating_type);
    collect_with_roots(nullptr, 0);
    EXPECT_EQ(del_calls, 1);
    EXPECT_EQ(del_caught, &hv_type_MemoryError);
    EXPECT_NE(gc_alloc(16, 0), nullptr);  // unlocked again
}

TEST_F(Finalisers, CollectionAskedForInsideAFinaliserDoesNotNest) {
    hv_obj_malloc_with_finaliser_helper(16, &collecting_type);
    hv_obj_malloc_with_finaliser_helper(16, &counting_type);
    void *kept = gc_alloc(16, 0);
    void *roots[] = {kept};
    size_t before = gc_debug_collections();
    collect_with_roots(roots, 1);
    EXPECT_EQ(del_calls, 2);
    EXPECT_EQ(gc_debug_collections(), before + 1);
    EXPECT_FALSE(gc_is_locked());
    EXPECT_TRUE(is_live(kept));
    gc_info_t info;
    gc_info(&info);
    EXPECT_EQ(info.used, 16u);
    collect_with_roots(roots, 1);  // and the next collection works as usual
    EXPECT_TRUE(is_live(kept));
    EXPECT_EQ(gc_debug_collections(), before + 2);
}

TEST_F(Finalisers, DeinitRunsEveryPendingFinaliserAndReturnsAddedAreas) {
    gc_disable();
    for (int i = 0; i < 600; ++i) {  // more than the first area holds: the heap grows
        ASSERT_NE(hv_obj_malloc_with_finaliser_helper(16, &counting_type), nullptr);
    }
    EXPECT_GT(heap_area_count(), 1u);
    gc_deinit();
    EXPECT_EQ(del_calls, 600);
    EXPECT_FALSE(gc_alloc_possible());
    gc_init(first_area, (uint8_t *)first_area + first_area_bytes);  // for TearDown
}

// ---- growth and release of areas ----

// Builds a linked list of 64-byte nodes, kept alive from a state root, until the heap has a second area.
// Answers the number of nodes. The pointers stay in this frame, which is gone when the test collects.
__attribute__((noinline)) size_t grow_list_until_second_area() {
    size_t nodes = 0;
    while (heap_area_count() == 1 && nodes < 1000) {
        void **node = (void **)m_malloc(64);
        node[0] = heap_test_roots()[0];
        heap_test_roots()[0] = node;
        ++nodes;
    }
    return nodes;
}

// Live nodes of the list; `in_area` counts those in that area.
__attribute__((noinline)) size_t count_live_list(hv_state_mem_area_t *area, size_t *in_area) {
    size_t count = 0;
    *in_area = 0;
    for (void **n = (void **)heap_test_roots()[0]; n != nullptr; n = (void **)n[0]) {
        count += is_live(n);
        *in_area += gc_get_ptr_area(n) == area;
    }
    return count;
}

TEST_F(Heap, GrowsByAnAreaWhenFullAndGivesItBackWhenEmpty) {
    size_t nodes = grow_list_until_second_area();
    ASSERT_EQ(heap_area_count(), 2u);
    EXPECT_EQ(nodes, 7936u / 64 + 1);  // the first area holds 124 nodes; the 125th needs the new area
    hv_state_mem_area_t *added = HV_STATE_MEM().area.next;
    // The new area is about as large as the heap so far.
    EXPECT_GE(added->gc_alloc_table_byte_len * 4, 496u);

    // Everything survives further collections while reachable; the newest node is in the new area.
    gc_collect();
    size_t in_added;
    EXPECT_EQ(count_live_list(added, &in_added), nodes);
    EXPECT_EQ(in_added, 1u);

    // Drop the list: the next collection returns the added area. (It marks no stack: stale copies of node
    // addresses, such as the pool start that set-up leaves behind, would keep nodes alive.)
    heap_test_roots()[0] = nullptr;
    collect_with_roots(nullptr, 0);
    EXPECT_EQ(heap_area_count(), 1u);
    gc_info_t info;
    gc_info(&info);
    EXPECT_EQ(info.total, 7936u);
    EXPECT_EQ(info.used, 0u);
}

// A full-screen 240x240 16-bit bitmap is one allocation of 115200 bytes: the heap adds an area that holds
// it, as large as the port can supply, and returns the area once the object is dead.
TEST_F(Heap, ObjectLargerThan64KiBGetsAnAreaOfItsOwn) {
    for (size_t bytes : {65537u, 115200u, 200000u}) {
        ASSERT_GE(gc_get_max_new_split(), compute_heap_size(bytes / 16)) << bytes;
        void *big = gc_alloc(bytes, GC_ALLOC_FLAG_DO_NOT_COLLECT);
        ASSERT_NE(big, nullptr) << bytes;
        EXPECT_EQ(heap_area_count(), 2u);
        EXPECT_GE(gc_nbytes(big), bytes);
        ((uint8_t *)big)[bytes - 1] = 1;
        EXPECT_TRUE(gc_verify());
        collect_with_roots(nullptr, 0);
        EXPECT_EQ(heap_area_count(), 1u) << bytes;
    }
}

TEST_F(Heap, WithCollectionDisabledGrowsWithoutCollecting) {
    gc_disable();
    EXPECT_FALSE(gc_is_enabled());
    void *garbage = gc_alloc(16, 0);
    void *big = gc_alloc(7936, 0);  // does not fit beside the garbage
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(is_live(garbage));
    EXPECT_EQ(heap_area_count(), 2u);
    gc_enable();
    EXPECT_TRUE(gc_is_enabled());
}

// The text of an exception's single argument (a str object or an interned string).
std::string exception_message(void *exc) {
    hv_obj_tuple_t *args = ((hv_obj_exception_t *)exc)->args;
    if (args == nullptr || args->len != 1) {
        return "(no message)";
    }
    size_t len;
    const char *data;
    if (hv_obj_is_qstr(args->items[0])) {
        data = (const char *)qstr_data(HV_OBJ_QSTR_VALUE(args->items[0]), &len);
    } else {
        const hv_obj_str_t *str = (const hv_obj_str_t *)args->items[0];
        data = (const char *)str->data;
        len = str->len;
    }
    return std::string(data, len);
}

// Takes every block the port allocator has, and gives them back at the end.
class PortExhausted {
public:
    PortExhausted() {
        for (size_t size = 65536; size >= 16; size /= 2) {
            while (void *p = port_malloc(size, false)) {
                blocks.push_back(p);
            }
        }
    }
    ~PortExhausted() {
        for (void *p : blocks) {
            port_free(p);
        }
    }
    std::vector<void *> blocks;
};

TEST_F(Heap, ExhaustedPortAllocatorFailsCleanly) {
    gc_disable();
    void *keep = gc_alloc(4000, 0);
    ASSERT_NE(keep, nullptr);
    PortExhausted exhausted;
    EXPECT_EQ(gc_alloc(4000, 0), nullptr);
    EXPECT_EQ(m_malloc_maybe(4000), nullptr);
    EXPECT_EQ(heap_area_count(), 1u);

    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        m_malloc(4000);
        nlr_pop();
        ADD_FAILURE() << "m_malloc returned without memory";
    } else {
        EXPECT_EQ(((hv_obj_base_t *)nlr.ret_val)->type, &hv_type_MemoryError);
        EXPECT_EQ(exception_message(nlr.ret_val), "memory allocation failed, allocating 4000 bytes");
    }
    // What fits still works.
    EXPECT_NE(gc_alloc(16, 0), nullptr);
    gc_enable();
}

// ---- debugging aids ----

TEST_F(Heap, FailureInjectionFailsTheNthAllocationOnly) {
    gc_debug_fail_after(3);
    EXPECT_NE(gc_alloc(16, 0), nullptr);
    EXPECT_NE(gc_alloc(16, 0), nullptr);
    EXPECT_EQ(gc_alloc(16, 0), nullptr);
    EXPECT_NE(gc_alloc(16, 0), nullptr);
    EXPECT_NE(gc_alloc(16, 0), nullptr);
}

TEST_F(Heap, CollectBeforeEveryAllocationRunsACollectionEachTime) {
    size_t before = gc_debug_collections();
    gc_alloc(16, 0);
    EXPECT_EQ(gc_debug_collections(), before);
    gc_debug_collect_before_alloc(true);
    void *kept = gc_alloc(16, 0);
    heap_test_roots()[0] = kept;
    gc_alloc(32, 0);
    gc_alloc(16, GC_ALLOC_FLAG_DO_NOT_COLLECT);
    EXPECT_EQ(gc_debug_collections(), before + 3);
    EXPECT_TRUE(is_live(kept));
    gc_disable();  // automatic collection off: none before allocations either
    gc_alloc(16, 0);
    EXPECT_EQ(gc_debug_collections(), before + 3);
    gc_enable();
    gc_debug_collect_before_alloc(false);
    gc_alloc(16, 0);
    EXPECT_EQ(gc_debug_collections(), before + 3);
}

TEST_F(Heap, AllocationDuringACollectionFails) {
    gc_collect_start();
    EXPECT_TRUE(gc_is_locked());
    EXPECT_EQ(gc_alloc(16, 0), nullptr);
    gc_collect_end();
    EXPECT_FALSE(gc_is_locked());
    EXPECT_NE(gc_alloc(16, 0), nullptr);
}

TEST_F(Heap, PointerQueries) {
    uint8_t *p = (uint8_t *)gc_alloc(32, 0);
    int local = 0;
    EXPECT_TRUE(gc_ptr_on_heap(p));
    EXPECT_TRUE(gc_ptr_on_heap(p + 5));
    EXPECT_FALSE(gc_ptr_on_heap(&local));
    EXPECT_EQ(gc_get_ptr_area(p), &HV_STATE_MEM().area);
    EXPECT_EQ(gc_get_ptr_area(p + 4), nullptr);
    EXPECT_EQ(gc_get_ptr_area(&local), nullptr);
}

}  // namespace
