// Tests of the TLSF pool allocator: a randomized run against a shadow model, exhaustion,
// several pools, walking, the fit-size query, alignment, realloc paths and absurd requests.
#include "lib/tlsf/tlsf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <vector>

namespace {

// One block as the walk reports it. `ptr` is the payload address, the same value tlsf_malloc hands
// out, and `size` matches tlsf_block_size, so walked blocks can be compared directly with held
// pointers.
struct Walked {
    uintptr_t ptr;
    size_t size;
    bool used;
};

std::vector<Walked> walk(pool_t pool) {
    std::vector<Walked> blocks;
    // A lambda without captures converts to the plain function pointer the walker takes, so the
    // vector has to travel through the `user` argument instead.
    tlsf_walk_pool(
        pool,
        [](void *ptr, size_t size, int used, void *user) {
            static_cast<std::vector<Walked> *>(user)->push_back({uintptr_t(ptr), size, used != 0});
        },
        &blocks);
    return blocks;
}

// Answers 0 when the pool has no free block, which fill_up uses as its end condition.
size_t largest_free(pool_t pool) {
    size_t largest = 0;
    for (const Walked &b : walk(pool)) {
        if (!b.used && b.size > largest) {
            largest = b.size;
        }
    }
    return largest;
}

// Memory for an allocator: `bytes` at an 8-aligned address plus `skew`.
struct Arena {
    // The two extra words cover both the division rounding down and the skew. For 8197 bytes and
    // skew 7, 1026 words give 8208 bytes, and 7 + 8197 = 8204 still fits.
    explicit Arena(size_t bytes, size_t skew = 0) : storage(bytes / 8 + 2) {
        mem = reinterpret_cast<unsigned char *>(storage.data()) + skew;
        size = bytes;
    }
    bool contains(const void *p, size_t n) const {
        auto a = static_cast<const unsigned char *>(p);
        // The end is exclusive, so a block reaching exactly to the arena's last byte still counts
        // as inside.
        return a >= mem && a + n <= mem + size;
    }
    // Owns the memory that `mem` points into, so an Arena has to outlive the allocator built on
    // it. The 64-bit elements give the aligned base from which the skew is measured.
    std::vector<uint64_t> storage;
    unsigned char *mem;
    size_t size;
};

// Allocates everything that is left, each time the largest request the largest free block can
// serve according to tlsf_fit_size.
std::vector<void *> fill_up(tlsf_t t, pool_t pool) {
    std::vector<void *> held;
    for (size_t largest; (largest = largest_free(pool)) != 0;) {
        // tlsf_malloc takes no pool, so with several pools the block may come from another one.
        // The loop still runs until `pool` itself has nothing free.
        void *p = tlsf_malloc(t, tlsf_fit_size(t, largest));
        EXPECT_NE(p, nullptr) << "fit size of a " << largest << "-byte block not served";
        if (!p) {
            // After a refusal the same largest block would be found again on each round, and the
            // loop would not end.
            break;
        }
        held.push_back(p);
    }
    return held;
}

TEST(Tlsf, RandomOperationsMatchShadowModel) {
    // The pools differ in size and alignment: requests above 64 KiB can only be served by the
    // first, and the second starts 4 bytes off an 8-byte boundary.
    Arena first(256 * 1024);
    Arena second(64 * 1024, 4);
    tlsf_t t = tlsf_create_with_pool(first.mem, first.size, 0);
    ASSERT_NE(t, nullptr);
    pool_t extra = tlsf_add_pool(t, second.mem, second.size);
    ASSERT_NE(extra, nullptr);

    // What the test knows of a block: the size it asked for, not the possibly larger usable size,
    // and the byte it wrote throughout.
    struct Live {
        size_t size;
        unsigned char fill;
    };
    // Ordered by address, so that admit can find a new block's neighbours with a single lookup.
    std::map<uintptr_t, Live> live;
    // The seed is fixed and the standard defines mt19937's output. Taking a remainder instead of
    // using a library distribution keeps the draws equal across standard libraries.
    std::mt19937 rng(20261220);
    auto uniform = [&](size_t n) { return size_t(rng() % n); };
    // Sizes lean heavily towards small ones: 60 in 100 draws are 0 to 64 bytes, 30 are up to 1024,
    // 8 up to 16384 and 2 up to 119999. The rare large ones help to provoke refusals.
    auto pick_size = [&]() -> size_t {
        unsigned r = rng() % 100;
        return r < 60 ? uniform(65) : r < 90 ? uniform(1025) : r < 98 ? uniform(16385) : uniform(120000);
    };
    // `n` is separate from the recorded size because a shrinking realloc preserves only the
    // leading part of the block.
    auto intact = [](uintptr_t p, const Live &l, size_t n) {
        auto bytes = reinterpret_cast<const unsigned char *>(p);
        for (size_t i = 0; i < n; i++) {
            if (bytes[i] != l.fill) {
                return false;
            }
        }
        return true;
    };
    // A fresh block must be aligned, large enough, inside a pool and clear of every live block.
    auto admit = [&](void *ptr, size_t size, size_t align) {
        uintptr_t p = uintptr_t(ptr);
        size_t usable = tlsf_block_size(ptr);
        EXPECT_EQ(p % align, 0u);
        EXPECT_GE(usable, size);
        EXPECT_TRUE(first.contains(ptr, usable) || second.contains(ptr, usable));
        // Finds the first live block at or above `p`. If the allocator handed out a live address
        // twice, that entry itself would be found and fail the check, as its start is below p +
        // usable.
        auto after = live.lower_bound(p);
        if (after != live.end()) {
            EXPECT_GE(after->first, p + usable) << "overlaps the block after it";
        }
        // This also holds when `after` is end(): the predecessor is then the highest live block.
        // Only a block below all others has none.
        if (after != live.begin()) {
            auto before = std::prev(after);
            EXPECT_LE(before->first + tlsf_block_size(reinterpret_cast<void *>(before->first)), p)
                << "overlaps the block before it";
        }
        unsigned char fill = static_cast<unsigned char>(rng());
        memset(ptr, fill, size);
        live[p] = {size, fill};
    };
    // Needs at least one live block, since uniform(0) would divide by zero. The main loop ensures
    // this by sending an empty model to the allocation branch.
    auto any_live = [&]() {
        auto it = live.begin();
        std::advance(it, uniform(live.size()));
        return it;
    };

    int failures = 0;
    for (int step = 0; step < 20000; step++) {
        unsigned op = rng() % 10;
        // Four in ten steps allocate, three free and three reallocate, so the pools tend to fill
        // up and the refusal paths get exercised.
        if (op < 4 || live.empty()) {
            size_t size = pick_size();
            // One op value in ten asks for an alignment of 16 shifted by 0 to 8, that is 16 to
            // 4096. The others use plain malloc and its 8-byte alignment.
            size_t align = op == 0 ? size_t(16) << uniform(9) : 8;
            void *p = align > 8 ? tlsf_memalign(t, align, size) : tlsf_malloc(t, size);
            if (p) {
                admit(p, size, align);
            } else {
                failures++;
            }
        } else if (op < 7) {
            auto it = any_live();
            // The contents must be checked before the free, because afterwards the bytes belong to
            // the allocator again.
            ASSERT_TRUE(intact(it->first, it->second, it->second.size));
            tlsf_free(t, reinterpret_cast<void *>(it->first));
            live.erase(it);
        } else {
            auto it = any_live();
            Live old = it->second;
            // Adding one keeps the size above zero. A realloc to 0 frees the block and answers
            // null, which the code below would take for a refusal with the old block still live.
            size_t size = pick_size() + 1;
            void *p = tlsf_realloc(t, reinterpret_cast<void *>(it->first), size);
            if (p) {
                uintptr_t at = uintptr_t(p);
                // Only the smaller of the two sizes is preserved: growing from 100 to 300 checks
                // 100 bytes, shrinking to 40 checks 40. This has to come before admit, which
                // overwrites the block with a new fill.
                ASSERT_TRUE(intact(at, old, old.size < size ? old.size : size));
                // The old entry goes first. Otherwise a block resized in place would meet its own
                // record in admit and be reported as an overlap.
                live.erase(it);
                admit(p, size, 8);
            } else {
                failures++;
                // A refused realloc leaves the old block allocated and unchanged, so its entry
                // stays in the model.
                ASSERT_TRUE(intact(it->first, old, old.size));
            }
        }
        // Checking after each step ties a broken structure to the operation that caused it.
        ASSERT_EQ(tlsf_check(t), 0) << "after step " << step;
        ASSERT_EQ(tlsf_check_pool(extra), 0) << "after step " << step;
    }
    EXPECT_GT(failures, 0) << "the run never reached exhaustion";

    // The walks of both pools see exactly the live blocks.
    std::map<uintptr_t, size_t> walked;
    for (pool_t pool : {tlsf_get_pool(t), extra}) {
        for (const Walked &b : walk(pool)) {
            if (b.used) {
                walked[b.ptr] = b.size;
            }
        }
    }
    // Equal counts, together with each live address being found in the walk, mean that the two
    // sets are the same.
    ASSERT_EQ(walked.size(), live.size());
    for (const auto &[p, l] : live) {
        ASSERT_EQ(walked.count(p), 1u);
        EXPECT_EQ(walked[p], tlsf_block_size(reinterpret_cast<void *>(p)));
    }

    // Freeing everything merges each pool back into a single free block.
    for (const auto &[p, l] : live) {
        tlsf_free(t, reinterpret_cast<void *>(p));
    }
    for (pool_t pool : {tlsf_get_pool(t), extra}) {
        std::vector<Walked> blocks = walk(pool);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_FALSE(blocks[0].used);
    }
    EXPECT_EQ(tlsf_check(t), 0);
}

TEST(Tlsf, ExhaustionAnswersNullAndRecovers) {
    Arena arena(64 * 1024);
    tlsf_t t = tlsf_create_with_pool(arena.mem, arena.size, 0);
    ASSERT_NE(t, nullptr);
    // The free payload of the untouched pool, kept to show at the end that no byte was lost to
    // fragmentation.
    size_t whole = largest_free(tlsf_get_pool(t));

    std::vector<void *> blocks;
    while (void *p = tlsf_malloc(t, 1000)) {
        blocks.push_back(p);
    }
    // 65536 bytes hold at most 65 blocks of 1000, so more than 50 leaves room for the control data
    // and block overhead.
    ASSERT_GT(blocks.size(), 50u);
    EXPECT_EQ(tlsf_malloc(t, 1000), nullptr);
    EXPECT_EQ(tlsf_realloc(t, blocks[0], 2000), nullptr);
    EXPECT_EQ(tlsf_memalign(t, 64, 1000), nullptr);
    EXPECT_EQ(tlsf_check(t), 0);

    // Freeing every second block first leaves holes between used blocks, so the later frees have
    // to merge with free space around them.
    for (size_t i = 0; i < blocks.size(); i += 2) {
        tlsf_free(t, blocks[i]);
    }
    EXPECT_EQ(tlsf_check(t), 0);
    void *again = tlsf_malloc(t, 1000);
    EXPECT_NE(again, nullptr);
    tlsf_free(t, again);
    for (size_t i = 1; i < blocks.size(); i += 2) {
        tlsf_free(t, blocks[i]);
    }

    std::vector<Walked> after = walk(tlsf_get_pool(t));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].size, whole);
    void *all = tlsf_malloc(t, tlsf_fit_size(t, whole));
    EXPECT_NE(all, nullptr);
    EXPECT_EQ(tlsf_check(t), 0);
}

TEST(Tlsf, WalkCoversThePoolContiguously) {
    Arena arena(32 * 1024);
    tlsf_t t = tlsf_create_with_pool(arena.mem, arena.size, 0);
    ASSERT_NE(t, nullptr);
    pool_t pool = tlsf_get_pool(t);
    // The pool handle lies behind the allocator's control data, so its distance from the start of
    // the arena is the size of that data.
    size_t control = static_cast<unsigned char *>(pool) - arena.mem;
    EXPECT_LE(control, tlsf_size());
    std::vector<Walked> fresh = walk(pool);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].size, arena.size - control - tlsf_pool_overhead());

    std::vector<void *> held;
    for (size_t size : {1, 24, 100, 7, 3000, 64, 512, 33, 0, 1500}) {
        held.push_back(tlsf_malloc(t, size));
        ASSERT_NE(held.back(), nullptr);
    }
    // Four of the ten blocks go, which gives the six used blocks counted below.
    for (size_t i : {1, 2, 5, 9}) {  // 1 and 2 merge into one free block
        tlsf_free(t, held[i]);
        held[i] = nullptr;
    }

    std::vector<Walked> blocks = walk(pool);
    size_t used = 0;
    for (size_t i = 0; i < blocks.size(); i++) {
        if (i + 1 < blocks.size()) {
            // Blocks lie back to back: one payload's end plus a single block overhead is the next
            // payload's start, leaving no gap or overlap.
            EXPECT_EQ(blocks[i].ptr + blocks[i].size + tlsf_alloc_overhead(), blocks[i + 1].ptr);
            EXPECT_FALSE(!blocks[i].used && !blocks[i + 1].used) << "adjacent free blocks";
        }
        if (blocks[i].used) {
            used++;
            // Freed entries in `held` were set to null, so a freed block still reported as used
            // would not be found here.
            EXPECT_NE(std::find(held.begin(), held.end(), reinterpret_cast<void *>(blocks[i].ptr)), held.end());
            EXPECT_EQ(blocks[i].size, tlsf_block_size(reinterpret_cast<void *>(blocks[i].ptr)));
        }
    }
    EXPECT_EQ(used, 6u);
    const Walked &last = blocks.back();
    EXPECT_EQ(last.ptr + last.size, fresh[0].ptr + fresh[0].size);
}

TEST(Tlsf, TwoPools) {
    Arena small(4096);
    Arena large(16384, 3);
    // The last argument prepares the allocator for pools larger than its first one: with 20000,
    // the 16384-byte pool is accepted and the 32768-byte one further down is refused.
    tlsf_t t = tlsf_create_with_pool(small.mem, small.size, 20000);
    ASSERT_NE(t, nullptr);
    pool_t second = tlsf_add_pool(t, large.mem, large.size);
    ASSERT_EQ(second, large.mem);

    void *big = tlsf_malloc(t, 10000);  // only the second pool can hold it
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(large.contains(big, 10000));
    std::vector<void *> held{big};
    bool in_small = false;
    // Runs until neither pool can serve 200 bytes, so the small pool must have contributed at some
    // point.
    while (void *p = tlsf_malloc(t, 200)) {
        in_small |= small.contains(p, 200);
        EXPECT_TRUE(small.contains(p, 200) || large.contains(p, 200));
        held.push_back(p);
    }
    EXPECT_TRUE(in_small);
    EXPECT_EQ(tlsf_check(t), 0);
    EXPECT_EQ(tlsf_check_pool(second), 0);
    for (void *p : held) {
        tlsf_free(t, p);
    }
    EXPECT_EQ(walk(tlsf_get_pool(t)).size(), 1u);
    EXPECT_EQ(walk(second).size(), 1u);

    // A pool too small for one block, or larger than the allocator was created for, is refused
    // and leaves the allocator as it was.
    Arena tiny(24);
    EXPECT_EQ(tlsf_add_pool(t, tiny.mem, tiny.size), nullptr);
    Arena huge(32768);
    EXPECT_EQ(tlsf_add_pool(t, huge.mem, huge.size), nullptr);
    EXPECT_EQ(tlsf_add_pool(t, nullptr, 4096), nullptr);
    EXPECT_EQ(tlsf_check(t), 0);
    // The two arenas add up to 20480 bytes, but a block cannot span pools. The request would have
    // succeeded had the refused 32768-byte pool been taken in.
    EXPECT_EQ(tlsf_malloc(t, 17000), nullptr);
}

// A block of each size is made the only free block; its fit size must be served by that block
// and one byte more must not.
TEST(Tlsf, FitSizeIsWhatMallocServes) {
    for (size_t size : {0, 1, 12, 13, 100, 240, 244, 252, 256, 300, 1000, 4095, 4096, 5000, 33000, 100000, 250000}) {
        Arena arena(300 * 1024);
        tlsf_t t = tlsf_create_with_pool(arena.mem, arena.size, 0);
        ASSERT_NE(t, nullptr);
        pool_t pool = tlsf_get_pool(t);
        void *target = tlsf_malloc(t, size);
        ASSERT_NE(target, nullptr);
        std::vector<void *> rest = fill_up(t, pool);
        // Needed for what follows: with nothing else free, the target cannot merge with a
        // neighbour, and no other block can serve the requests.
        ASSERT_EQ(largest_free(pool), 0u);
        tlsf_free(t, target);
        size_t free_size = largest_free(pool);
        ASSERT_EQ(free_size, tlsf_block_size(target));

        size_t fit = tlsf_fit_size(t, free_size);
        // Bounds the loss from rounding to about a sixteenth plus 16 bytes. For a block of 1000, a
        // fit of 927 passes (927 + 57 + 16 = 1000) and 926 does not.
        EXPECT_GE(fit + fit / 16 + 16, free_size) << "fit size far below the block size";
        void *p = tlsf_malloc(t, fit);
        EXPECT_EQ(p, target) << size;
        // The block has to be free again, otherwise the refusal of one byte more would prove
        // nothing.
        tlsf_free(t, p);
        EXPECT_EQ(tlsf_malloc(t, fit + 1), nullptr) << size;
        EXPECT_EQ(tlsf_check(t), 0);
    }
}

// Free holes of several sizes between allocated blocks: the pool's largest fit is the fit size of the
// largest hole, malloc serves it, and a full pool answers 0.
TEST(Tlsf, PoolLargestFitIsTheLargestHolesFitSize) {
    Arena arena(300 * 1024);
    tlsf_t t = tlsf_create_with_pool(arena.mem, arena.size, 0);
    ASSERT_NE(t, nullptr);
    pool_t pool = tlsf_get_pool(t);
    std::vector<void *> blocks;
    // The 40-byte blocks stay allocated and keep the holes apart. Without them, neighbouring frees
    // would merge into one larger hole.
    for (size_t size : {1000, 40, 70000, 40, 5000, 40, 120000, 40}) {
        blocks.push_back(tlsf_malloc(t, size));
        ASSERT_NE(blocks.back(), nullptr);
    }
    std::vector<void *> rest = fill_up(t, pool);
    EXPECT_EQ(tlsf_pool_largest_fit(t, pool), 0u);
    for (size_t i : {0, 2, 4, 6}) {
        tlsf_free(t, blocks[i]);
    }
    size_t fit = tlsf_pool_largest_fit(t, pool);
    EXPECT_EQ(fit, tlsf_fit_size(t, tlsf_block_size(blocks[6])));
    EXPECT_GE(fit, 110000u);
    void *p = tlsf_malloc(t, fit);
    EXPECT_EQ(p, blocks[6]);
    // Now the 70000-byte hole is the largest.
    EXPECT_EQ(tlsf_pool_largest_fit(t, pool), tlsf_fit_size(t, tlsf_block_size(blocks[2])));
    EXPECT_EQ(tlsf_check(t), 0);
}

TEST(Tlsf, FitSizeBelowTheSmallestBlockIsZero) {
    Arena arena(4096);
    tlsf_t t = tlsf_create_with_pool(arena.mem, arena.size, 0);
    ASSERT_NE(t, nullptr);
    // A request for 0 bytes still gets a real block, and its size is the smallest the allocator
    // makes.
    size_t smallest = tlsf_block_size(tlsf_malloc(t, 0));
    for (size_t size = 0; size < smallest; size++) {
        EXPECT_EQ(tlsf_fit_size(t, size), 0u) << size;
    }
    EXPECT_EQ(tlsf_fit_size(t, smallest), smallest);
    EXPECT_LE(tlsf_fit_size(t, SIZE_MAX), 4096u * 2);  // clamped to what the allocator manages
}

TEST(Tlsf, PortSizedAllocator) {
    Arena region(350568);
    tlsf_t t = tlsf_create_with_pool(region.mem, region.size, 0x70000);
    ASSERT_NE(t, nullptr);
    pool_t pool = tlsf_get_pool(t);
    EXPECT_LE(size_t(static_cast<unsigned char *>(pool) - region.mem), 512 * sizeof(void *));  // 1.6 KiB on the board
    size_t fit = tlsf_fit_size(t, largest_free(pool));
    // Of the 350568 bytes, less than 20568 may go to control data, block overhead and size
    // rounding together.
    EXPECT_GT(fit, 330000u);
    void *all = tlsf_malloc(t, fit);
    ASSERT_NE(all, nullptr);
    tlsf_free(t, all);

    Arena exact(0x70000);  // the managed maximum is accepted as a further pool, more is not
    EXPECT_NE(tlsf_add_pool(t, exact.mem, exact.size), nullptr);
    Arena over(0x70000 + 64);
    EXPECT_EQ(tlsf_add_pool(t, over.mem, over.size), nullptr);
    EXPECT_EQ(tlsf_check(t), 0);
}

TEST(Tlsf, CreateRefusesUnusableMemory) {
    Arena arena(8192);
    EXPECT_EQ(tlsf_create_with_pool(nullptr, 8192, 0), nullptr);
    EXPECT_EQ(tlsf_create_with_pool(arena.mem, 0, 0), nullptr);
    EXPECT_EQ(tlsf_create_with_pool(arena.mem, 64, 0), nullptr);
    EXPECT_EQ(tlsf_create_with_pool(arena.mem, 256, 1 << 20), nullptr);  // control alone is larger
    // Start plus size would wrap around the address space here.
    EXPECT_EQ(tlsf_create_with_pool(arena.mem, SIZE_MAX, 0), nullptr);
}

// Whatever the start address of the memory, every block is 8-aligned.
TEST(Tlsf, SkewedMemoryStillAligns) {
    for (size_t skew : {1, 2, 3, 4, 5, 7}) {
        // The odd 5 bytes leave the end of the memory unaligned as well as the start.
        Arena arena(8192 + 5, skew);
        tlsf_t t = tlsf_create_with_pool(arena.mem, arena.size, 0);
        ASSERT_NE(t, nullptr);
        Arena extra(1000 + 3, skew);
        pool_t pool = tlsf_add_pool(t, extra.mem, extra.size);
        ASSERT_NE(pool, nullptr);
        std::vector<void *> held = fill_up(t, tlsf_get_pool(t));
        std::vector<void *> more = fill_up(t, pool);
        held.insert(held.end(), more.begin(), more.end());
        for (void *p : held) {
            EXPECT_EQ(uintptr_t(p) % 8, 0u);
            size_t n = tlsf_block_size(p);
            EXPECT_TRUE(arena.contains(p, n) || extra.contains(p, n));
            // Writes the whole usable size, not just the requested part. The checks below would
            // notice if any of it overlapped the allocator's own data.
            memset(p, 0xA5, n);
        }
        EXPECT_EQ(tlsf_check(t), 0);
        EXPECT_EQ(tlsf_check_pool(pool), 0);
    }
}

TEST(Tlsf, MemalignHonoursAlignment) {
    Arena arena(128 * 1024);
    tlsf_t t = tlsf_create_with_pool(arena.mem, arena.size, 0);
    ASSERT_NE(t, nullptr);
    std::vector<void *> held;
    for (size_t align : {1, 2, 4, 8, 16, 32, 64, 256, 1024, 4096}) {
        for (size_t size : {1, 24, 100, 5000}) {
            held.push_back(tlsf_malloc(t, 3));  // vary where the next block starts
            void *p = tlsf_memalign(t, align, size);
            ASSERT_NE(p, nullptr);
            // Alignments below 8 are accepted but still yield 8-aligned blocks, so for 1, 2 and 4
            // the stricter value is tested.
            EXPECT_EQ(uintptr_t(p) % (align < 8 ? 8 : align), 0u);
            EXPECT_GE(tlsf_block_size(p), size);
            memset(p, 0x5A, size);
            held.push_back(p);
            ASSERT_EQ(tlsf_check(t), 0);
        }
    }
    for (void *p : held) {
        tlsf_free(t, p);
    }
    // A single remaining block shows that any space split off to reach an alignment was merged
    // back too.
    EXPECT_EQ(walk(tlsf_get_pool(t)).size(), 1u);
    // None of these is a power of two, and each is refused even though the pool is empty.
    for (size_t align : {0, 3, 24, 100}) {
        EXPECT_EQ(tlsf_memalign(t, align, 16), nullptr) << align;
    }
}

TEST(Tlsf, ReallocPaths) {
    Arena arena(16384);
    tlsf_t t = tlsf_create_with_pool(arena.mem, arena.size, 0);
    ASSERT_NE(t, nullptr);
    // Successive bytes differ by 7, so data moved by a wrong offset shows up, which a constant
    // fill would hide. The pattern repeats only after 256 bytes.
    auto fill = [](void *p, size_t n) {
        for (size_t i = 0; i < n; i++) {
            static_cast<unsigned char *>(p)[i] = static_cast<unsigned char>(i * 7 + 1);
        }
    };
    auto same = [](void *p, size_t n) {
        for (size_t i = 0; i < n; i++) {
            if (static_cast<unsigned char *>(p)[i] != static_cast<unsigned char>(i * 7 + 1)) {
                return false;
            }
        }
        return true;
    };

    void *a = tlsf_malloc(t, 64);
    void *b = tlsf_malloc(t, 64);
    // Stays allocated behind `b`, so `a` can grow into b's space but no further: 120 bytes fit
    // there, 1000 do not.
    void *guard = tlsf_malloc(t, 64);
    fill(a, 64);
    tlsf_free(t, b);
    EXPECT_EQ(tlsf_realloc(t, a, 120), a) << "grows into the free block after it";
    EXPECT_TRUE(same(a, 64));
    EXPECT_EQ(tlsf_realloc(t, a, 20), a) << "shrinks in place";
    EXPECT_TRUE(same(a, 20));
    EXPECT_EQ(tlsf_check(t), 0);

    void *moved = tlsf_realloc(t, a, 1000);  // the guard is in the way
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    EXPECT_TRUE(same(moved, 20));
    fill(moved, 1000);
    EXPECT_EQ(tlsf_realloc(t, moved, 16000), nullptr) << "more than is free";
    EXPECT_TRUE(same(moved, 1000));
    EXPECT_EQ(tlsf_check(t), 0);

    void *fresh = tlsf_realloc(t, nullptr, 40);
    ASSERT_NE(fresh, nullptr);
    EXPECT_GE(tlsf_block_size(fresh), 40u);
    // Null is the regular answer to size 0, not a refusal. The walk at the end shows that the
    // block was really freed.
    EXPECT_EQ(tlsf_realloc(t, fresh, 0), nullptr);
    tlsf_free(t, moved);
    tlsf_free(t, guard);
    tlsf_free(t, nullptr);
    EXPECT_EQ(walk(tlsf_get_pool(t)).size(), 1u) << "realloc to 0 freed the block";
    EXPECT_EQ(tlsf_check(t), 0);
}

TEST(Tlsf, AbsurdRequestsAnswerNull) {
    Arena arena(16384);
    tlsf_t t = tlsf_create_with_pool(arena.mem, arena.size, 0);
    ASSERT_NE(t, nullptr);
    void *p = tlsf_malloc(t, 100);
    ASSERT_NE(p, nullptr);
    memset(p, 0x33, 100);
    std::vector<Walked> before = walk(tlsf_get_pool(t));

    // The sizes near SIZE_MAX would wrap to small values if overhead or rounding were added
    // unchecked: SIZE_MAX - 7 plus 8 is 0. The last two simply exceed what the arena can hold.
    for (size_t size : {SIZE_MAX, SIZE_MAX - 1, SIZE_MAX - 7, SIZE_MAX - 16, SIZE_MAX / 2, SIZE_MAX / 2 + 1,
             size_t(1) << 31, size_t(16384), size_t(20000)}) {
        EXPECT_EQ(tlsf_malloc(t, size), nullptr) << size;
        EXPECT_EQ(tlsf_memalign(t, 16, size), nullptr) << size;
        EXPECT_EQ(tlsf_memalign(t, 4096, size), nullptr) << size;
        EXPECT_EQ(tlsf_realloc(t, p, size), nullptr) << size;
    }
    // This is the highest power of two a size_t can hold, so it is a valid alignment in form and
    // has to be refused for its magnitude.
    EXPECT_EQ(tlsf_memalign(t, SIZE_MAX / 2 + 1, 16), nullptr);
    EXPECT_EQ(tlsf_memalign(t, size_t(1) << 20, 16), nullptr);
    EXPECT_EQ(tlsf_check(t), 0);
    // `p` was passed to each of the refused reallocs and must have kept its contents through all
    // of them.
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(static_cast<unsigned char *>(p)[i], 0x33);
    }
    std::vector<Walked> after = walk(tlsf_get_pool(t));
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.back().size, before.back().size);
}

}  // namespace
