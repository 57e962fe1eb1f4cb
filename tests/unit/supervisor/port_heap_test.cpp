// The port allocator: the board's path (the C library owns the region) and a board with a pool.
#include <gtest/gtest.h>

#include <vector>

#include "ports/zephyr-ondrel/supervisor/port_heap.h"
#include "rtos/board.h"
#include "sim/rtos/sim.h"
#include "supervisor/port.h"

namespace {

TEST(PortHeap, BoardRegionBelongsToTheCLibrary) {
    port_heap_init();
    EXPECT_EQ(port_heap_valid_pool_count(), 0);
    // Without a pool the answer is the C library's: on a fresh board nearly the whole arena, as one block.
    size_t largest = port_heap_get_largest_free_size();
    EXPECT_GT(largest, SIM_BOARD_ARENA_BYTES * 9 / 10);
    EXPECT_LT(largest, SIM_BOARD_ARENA_BYTES);
    void *all = port_malloc(largest, false);
    ASSERT_NE(all, nullptr);
    // What is left is a small remainder, and its answer is served too.
    size_t left = port_heap_get_largest_free_size();
    EXPECT_LT(left, largest / 16);
    void *rest = port_malloc(left, false);
    EXPECT_TRUE(left == 0 || rest != nullptr);
    port_free(rest);
    port_free(all);
    EXPECT_EQ(port_heap_get_largest_free_size(), largest);
    EXPECT_EQ((size_t)(board_ram_top() - board_ram_image_end()), SIM_BOARD_ARENA_BYTES);
    port_free(nullptr);
    void *p = port_realloc(nullptr, 100, false);
    ASSERT_NE(p, nullptr);
    EXPECT_GE((uint8_t *)p, board_ram_image_end());
    EXPECT_LT((uint8_t *)p, board_ram_top());
    port_free(p);
}

TEST(PortHeap, ExhaustingTheArenaAnswersNullAndRecovers) {
    port_heap_init();
    std::vector<void *> blocks;
    for (;;) {
        void *p = port_malloc(4096, false);
        if (p == nullptr) break;
        blocks.push_back(p);
    }
    // The board's arena holds a bit less than 350568 bytes of 4 KiB blocks.
    EXPECT_GE(blocks.size(), 80u);
    EXPECT_LE(blocks.size(), SIM_BOARD_ARENA_BYTES / 4096);
    EXPECT_EQ(port_malloc(4096, false), nullptr);
    port_free(blocks.back());
    blocks.pop_back();
    void *again = port_malloc(4096, false);
    EXPECT_NE(again, nullptr);
    blocks.push_back(again);
    for (void *p : blocks) port_free(p);
    void *big = port_malloc(300000, false);
    EXPECT_NE(big, nullptr);
    port_free(big);
}

TEST(PortHeap, RegionOutsideTheCLibraryBecomesAPool) {
    alignas(16) static uint8_t region[64 * 1024];
    alignas(16) static uint8_t tiny[512];
    const port_ram_region regions[] = {{region, region + sizeof region}, {tiny, tiny + sizeof tiny}};
    port_heap_init_regions(regions, 2);
    EXPECT_EQ(port_heap_valid_pool_count(), 1);
    void *from_pool = port_malloc(1000, false);
    ASSERT_NE(from_pool, nullptr);
    EXPECT_GE((uint8_t *)from_pool, region);
    EXPECT_LT((uint8_t *)from_pool, region + sizeof region);
    EXPECT_GE(port_heap_pool_bytes_used(), 1000u);
    size_t largest = port_heap_get_largest_free_size();
    EXPECT_GT(largest, 50000u);
    EXPECT_LT(largest, sizeof region);
    // What the pool cannot serve comes from the C library, and each block goes back to its own allocator.
    void *from_c = port_malloc(100000, false);
    ASSERT_NE(from_c, nullptr);
    EXPECT_GE((uint8_t *)from_c, board_ram_image_end());
    void *grown = port_realloc(from_pool, 2000, false);
    ASSERT_NE(grown, nullptr);
    port_free(grown);
    port_free(from_c);
    EXPECT_EQ(port_heap_pool_bytes_used(), 0u);
    port_heap_init();  // back to the board's configuration for other tests
}

}  // namespace
