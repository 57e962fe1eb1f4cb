// The internal drive's block device over the simulated QSPI flash.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "sim/rtos/sim.h"
#include "supervisor/port.h"
#include "tests/unit/flash/flash_fixture.h"

namespace {

constexpr uint32_t PAGE = NOR_FLASH_PAGE_SIZE;
constexpr uint32_t BLOCKS_PER_PAGE = PAGE / 512;
// Pages at the end of the chip hold the write log, the journal and the scratch page.
constexpr uint32_t BACK_BLOCKS = (NOR_FLASH_SIZE - (FLASH_LOG_PAGES + 2) * PAGE) / 512;

// Byte i is seed * 31 + i * 7 + 1, modulo 256: seed 1 starts 32, 39, 46. Since 31 is odd, two
// different seeds differ in every byte, so a stale or misplaced block cannot pass for the right
// one.
std::vector<uint8_t> block_of(uint8_t seed) {
    std::vector<uint8_t> v(512);
    for (size_t i = 0; i < v.size(); i++) v[i] = (uint8_t)(seed * 31 + i * 7 + 1);
    return v;
}

// Disk block n (n >= 1) lives at flash offset (n - 1) * 512.
const uint8_t *raw(uint32_t disk_block) { return nor_flash_contents() + (size_t)(disk_block - 1) * 512; }

void write(uint32_t block, const std::vector<uint8_t> &data) {
    ASSERT_EQ(flash_write_blocks(nullptr, data.data(), block, (uint32_t)(data.size() / 512)), 0);
}

class FlashDevice : public ::testing::Test {
protected:
    void SetUp() override { flash_power_up(true); }
};

TEST_F(FlashDevice, BlockZeroIsAPartitionTableForTheRest) {
    EXPECT_EQ(disk_block_count(), BACK_BLOCKS + 1);
    EXPECT_EQ(supervisor_flash_get_block_count(), BACK_BLOCKS);
    uint32_t size = 0;
    EXPECT_EQ(supervisor_flash_blockdev_ops.block_size(nullptr, &size), 0);
    EXPECT_EQ(size, 512u);
    // Erasing and the operations with entries of their own are not offered through ioctl.
    for (auto op : {hv_vfs_blockdev_ioctl_t::BLOCK_ERASE, hv_vfs_blockdev_ioctl_t::SYNC,
             hv_vfs_blockdev_ioctl_t::BLOCK_COUNT, hv_vfs_blockdev_ioctl_t::BLOCK_SIZE}) {
        EXPECT_EQ(flash_ioctl(nullptr, op, 0), -HV_EOPNOTSUPP) << (int)op;
    }
    auto mbr = disk_read(0);
    ASSERT_EQ(mbr.size(), 512u);
    for (int i = 0; i < 446; i++) ASSERT_EQ(mbr[i], 0) << i;
    const uint8_t entry[16] = {0x00, 0xFF, 0xFF, 0xFF, 0x06, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, (uint8_t)BACK_BLOCKS,
        (uint8_t)(BACK_BLOCKS >> 8), 0, 0};
    EXPECT_EQ(memcmp(mbr.data() + 446, entry, 16), 0);
    for (int i = 462; i < 510; i++) ASSERT_EQ(mbr[i], 0) << i;
    EXPECT_EQ(mbr[510], 0x55);
    EXPECT_EQ(mbr[511], 0xAA);
    // Reading from block 0 onward continues with back-end block 0.
    write(1, block_of(1));
    auto two = disk_read(0, 2);
    ASSERT_EQ(two.size(), 1024u);
    EXPECT_TRUE(std::equal(two.begin() + 512, two.end(), block_of(1).begin()));
}

TEST_F(FlashDevice, WritingBlockZeroChangesNothing) {
    write(1, block_of(2));
    supervisor_flash_flush();
    std::vector<uint8_t> before(nor_flash_contents(), nor_flash_contents() + 2 * PAGE);
    auto junk = block_of(3);
    EXPECT_EQ(flash_write_blocks(nullptr, junk.data(), 0, 1), 0);
    std::vector<uint8_t> two(1024, 0x11);
    EXPECT_EQ(flash_write_blocks(nullptr, two.data(), 0, 2), -HV_EIO);
    supervisor_flash_flush();
    EXPECT_EQ(disk_read(1), block_of(2));
    EXPECT_EQ(disk_read(0)[510], 0x55);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), nor_flash_contents()));
}

TEST_F(FlashDevice, ABlockNumberEqualToTheCountIsRefused) {
    uint32_t n = disk_block_count();
    auto data = block_of(4);
    std::vector<uint8_t> buf(1024);
    EXPECT_EQ(flash_write_blocks(nullptr, data.data(), n, 1), -HV_EIO);
    EXPECT_EQ(flash_read_blocks(nullptr, buf.data(), n, 1), -HV_EIO);
    EXPECT_EQ(flash_read_blocks(nullptr, buf.data(), n - 1, 2), -HV_EIO);  // runs past the end
    EXPECT_EQ(flash_write_blocks(nullptr, data.data(), n - 1, 1), 0);
    EXPECT_EQ(disk_read(n - 1), data);
    EXPECT_EQ(supervisor_flash_read_blocks(buf.data(), BACK_BLOCKS, 1), 1u);
    EXPECT_EQ(supervisor_flash_write_blocks(data.data(), 0xFFFFFFFF, 1), 1u);
}

TEST_F(FlashDevice, TwoWritesToOnePageEraseItOnceAndKeepTheRest) {
    // Fill page 1 (disk blocks 9..16) so that it is not erased.
    for (uint32_t i = 0; i < BLOCKS_PER_PAGE; i++) write(1 + BLOCKS_PER_PAGE + i, block_of((uint8_t)(10 + i)));
    supervisor_flash_flush();
    nor_flash_reset_stats();
    auto before = internal_flash_get_stats();
    write(1 + BLOCKS_PER_PAGE + 2, block_of(50));
    write(1 + BLOCKS_PER_PAGE + 5, block_of(51));
    EXPECT_EQ(nor_flash_get_stats().erases, 0u);                  // gathered, not yet written
    EXPECT_EQ(disk_read(1 + BLOCKS_PER_PAGE + 2), block_of(50));  // reads see the gathered data
    supervisor_flash_flush();
    auto after = internal_flash_get_stats();
    EXPECT_EQ(after.page_rewrites - before.page_rewrites, 1u);
    // The page itself and the scratch page it is staged in.
    EXPECT_EQ(nor_flash_get_stats().erases, 2u);
    for (uint32_t i = 0; i < BLOCKS_PER_PAGE; i++) {
        uint8_t seed = (uint8_t)(i == 2 ? 50 : i == 5 ? 51 : 10 + i);
        EXPECT_EQ(memcmp(raw(1 + BLOCKS_PER_PAGE + i), block_of(seed).data(), 512), 0) << i;
    }
    // A flush with nothing gathered erases nothing.
    supervisor_flash_flush();
    EXPECT_EQ(nor_flash_get_stats().erases, 2u);
}

TEST_F(FlashDevice, ErasedBlocksOutsideTheCurrentPageGoStraightToFlash) {
    write(1, block_of(5));     // page 0 erased: straight
    write(1, block_of(6));     // no longer erased: page 0 becomes the current page
    // Block 3000 is the last block of page 374, since 2999 = 374 * 8 + 7.
    write(3000, block_of(7));  // another page, erased: straight, page 0 stays current
    // The chip still holds the first write, while the second is only gathered; the read through
    // the device further down already returns the second.
    EXPECT_EQ(memcmp(raw(1), block_of(5).data(), 512), 0);
    EXPECT_EQ(memcmp(raw(3000), block_of(7).data(), 512), 0);
    EXPECT_EQ(nor_flash_get_stats().erases, 0u);
    EXPECT_EQ(disk_read(1), block_of(6));
    // Releasing the cache has to write out the gathered page first, or the second write would be
    // lost.
    supervisor_flash_release_cache();
    EXPECT_EQ(memcmp(raw(1), block_of(6).data(), 512), 0);
}

// Writes need no RAM of the port allocator: they are gathered in the log in flash.
TEST_F(FlashDevice, WritesWorkWhenRamIsShort) {
    write(1, block_of(8));
    write(2, block_of(9));
    supervisor_flash_release_cache();
    std::vector<void *> hog;
    for (void *p; (p = port_malloc(256, false)) != nullptr;) hog.push_back(p);
    auto before = internal_flash_get_stats();
    write(2, block_of(10));
    write(2, block_of(11));  // the same block twice while gathering in the scratch page
    write(4, block_of(12));
    EXPECT_GT(internal_flash_get_stats().logged_blocks, before.logged_blocks);
    EXPECT_EQ(disk_read(2), block_of(11));
    supervisor_flash_flush();
    for (void *p : hog) port_free(p);
    EXPECT_EQ(disk_read(1), block_of(8));
    EXPECT_EQ(disk_read(2), block_of(11));
    EXPECT_EQ(disk_read(4), block_of(12));
    EXPECT_EQ(memcmp(raw(2), block_of(11).data(), 512), 0);
    flash_power_loss();
    flash_power_up(false);
    EXPECT_EQ(disk_read(2), block_of(11));
}

// A power cut at any program or erase of a page rewrite leaves the page entirely old or entirely
// new once the board is up again, also with the port allocator exhausted.
TEST_F(FlashDevice, APowerCutDuringARewriteNeverLosesThePage) {
    const nor_flash_fault kinds[] = {nor_flash_fault::cut_after, nor_flash_fault::cut_during};
    int tried = 0;
    for (bool short_of_ram : {false, true}) {
        for (nor_flash_fault kind : kinds) {
            for (uint64_t op = 1;; op++) {
                flash_power_up(true);
                for (uint32_t i = 0; i < BLOCKS_PER_PAGE; i++) write(1 + i, block_of((uint8_t)i));
                supervisor_flash_release_cache();
                std::vector<void *> hog;
                if (short_of_ram) {
                    for (void *p; (p = port_malloc(256, false)) != nullptr;) hog.push_back(p);
                }
                nor_flash_arm_fault(kind, op);
                for (uint32_t i = 0; i < BLOCKS_PER_PAGE; i += 3) {
                    flash_write_blocks(nullptr, block_of((uint8_t)(100 + i)).data(), 1 + i, 1);
                }
                supervisor_flash_flush();
                for (void *p : hog) port_free(p);
                bool cut = nor_flash_power_cut();
                flash_power_loss();
                flash_power_up(false);
                tried++;
                bool is_new = true, is_old = true;
                for (uint32_t i = 0; i < BLOCKS_PER_PAGE; i++) {
                    auto got = disk_read(1 + i);
                    is_old &= got == block_of((uint8_t)i);
                    is_new &= got == block_of((uint8_t)(i % 3 == 0 ? 100 + i : i));
                }
                EXPECT_TRUE(is_old || is_new) << "cut at operation " << op << (short_of_ram ? " (no RAM)" : "");
                if (!cut) {
                    EXPECT_TRUE(is_new);
                    break;
                }
            }
        }
    }
    EXPECT_GT(tried, 20);
    printf("cut points tried: %d\n", tried);
}

// The writes between two flushes land together: a cut at any program or erase of the flush leaves
// every block old or every block new after the next power-up, across pages, and a block written
// twice keeps its last content.
TEST_F(FlashDevice, APowerCutDuringAFlushLeavesAllTheWritesOrNone) {
    const uint32_t blocks[] = {1 + 2, 1 + 3 * BLOCKS_PER_PAGE, 1 + 3 * BLOCKS_PER_PAGE + 7, 1 + 40 * BLOCKS_PER_PAGE,
        1 + 41 * BLOCKS_PER_PAGE + 1};
    auto old_of = [](size_t i) { return block_of((uint8_t)(20 + i)); };
    auto new_of = [](size_t i) { return block_of((uint8_t)(120 + i)); };
    int tried = 0;
    for (nor_flash_fault kind : {nor_flash_fault::cut_after, nor_flash_fault::cut_during}) {
        for (uint64_t op = 1;; op++) {
            flash_power_up(true);
            for (size_t i = 0; i < std::size(blocks); i++) write(blocks[i], old_of(i));
            ASSERT_EQ(supervisor_flash_flush(), 0);
            nor_flash_arm_fault(kind, op);
            bool failed = false;
            for (size_t i = 0; i < std::size(blocks); i++) {
                failed |= flash_write_blocks(nullptr, block_of(99).data(), blocks[i], 1) != 0;
                failed |= flash_write_blocks(nullptr, new_of(i).data(), blocks[i], 1) != 0;
            }
            failed |= supervisor_flash_flush() != 0;
            bool cut = nor_flash_power_cut();
            EXPECT_TRUE(!failed || cut) << "only a cut fails";
            flash_power_loss();
            flash_power_up(false);
            tried++;
            bool all_old = true, all_new = true;
            for (size_t i = 0; i < std::size(blocks); i++) {
                auto got = disk_read(blocks[i]);
                all_old &= got == old_of(i);
                all_new &= got == new_of(i);
            }
            EXPECT_TRUE(all_old || all_new) << "cut at operation " << op;
            EXPECT_TRUE(failed || all_new) << "a flush that succeeded is in place; cut at operation " << op;
            if (!cut) {
                EXPECT_TRUE(all_new);
                break;
            }
        }
    }
    EXPECT_GT(tried, 40);
}

// The log, journal and scratch pages are read at every power-up, whatever the chip holds. Damaged in any
// way after a flush was cut short (bytes overwritten at random, records torn), they never make the
// start-up read or write outside the region, and the drive it brings up takes and keeps new writes.
TEST_F(FlashDevice, DamagedLogAndJournalPagesLeaveAWorkingDrive) {
    const uint32_t blocks[] = {1 + 2, 1 + 3 * BLOCKS_PER_PAGE + 7, 1 + 40 * BLOCKS_PER_PAGE};
    const size_t back_start = (size_t)(NOR_FLASH_SIZE - (FLASH_LOG_PAGES + 2) * PAGE);
    const size_t back_size = (FLASH_LOG_PAGES + 2) * PAGE;
    std::mt19937 random(12345);
    for (uint64_t op = 1; op <= 24; op += 3) {
        for (int variant = 0; variant < 6; variant++) {
            flash_power_up(true);
            for (uint32_t b : blocks) write(b, block_of(1));
            ASSERT_EQ(supervisor_flash_flush(), 0);
            nor_flash_arm_fault(nor_flash_fault::cut_after, op);
            for (uint32_t b : blocks) flash_write_blocks(nullptr, block_of(2).data(), b, 1);
            supervisor_flash_flush();
            flash_power_loss();
            // Overwrite bytes of the back pages: the journal page more densely than the log.
            uint8_t *chip = nor_flash_contents();
            size_t journal = NOR_FLASH_SIZE - 2 * PAGE;
            for (int k = 0; k < 8 + variant * 40; k++) {
                size_t at = variant % 2 == 0 ? journal + random() % (2 * PAGE) : back_start + random() % back_size;
                chip[at] = (uint8_t)random();
            }
            flash_power_up(false);
            for (uint32_t b : blocks) EXPECT_EQ(disk_read(b).size(), 512u);
            write(blocks[0], block_of(3));
            ASSERT_EQ(supervisor_flash_flush(), 0) << "cut at " << op << ", damage " << variant;
            flash_power_loss();
            flash_power_up(false);
            EXPECT_EQ(disk_read(blocks[0]), block_of(3)) << "cut at " << op << ", damage " << variant;
        }
    }
}

// The start-up that finishes an interrupted flush can itself lose power or fail a program or erase, at
// any of its operations, and the one after it still finishes the flush.
TEST_F(FlashDevice, APowerCutWhileFinishingAFlushIsFinishedLater) {
    const uint32_t blocks[] = {1 + 1, 1 + 5 * BLOCKS_PER_PAGE + 3, 1 + 9 * BLOCKS_PER_PAGE + 6};
    auto prepare_and_flush = [&](nor_flash_fault kind, uint64_t op) {
        flash_power_up(true);
        for (uint32_t b : blocks) write(b, block_of((uint8_t)b));
        ASSERT_EQ(supervisor_flash_flush(), 0);
        nor_flash_arm_fault(kind, op);
        for (uint32_t b : blocks) flash_write_blocks(nullptr, block_of((uint8_t)(b + 100)).data(), b, 1);
        supervisor_flash_flush();
    };
    prepare_and_flush(nor_flash_fault::none, 0);
    const uint64_t total = nor_flash_operations();
    int recoveries_cut = 0;
    for (nor_flash_fault second_kind : {nor_flash_fault::cut_during, nor_flash_fault::fail})
        for (uint64_t first_cut : {total / 2, total * 2 / 3, total * 5 / 6, total - 1}) {
            for (uint64_t second_cut = 1;; second_cut++) {
                prepare_and_flush(nor_flash_fault::cut_during, first_cut);
                ASSERT_TRUE(nor_flash_power_cut()) << first_cut;
                flash_power_loss();
                nor_flash_power_up();
                nor_flash_arm_fault(second_kind, second_cut);
                supervisor_flash_init();  // the start-up's own recovery
                bool cut_again = nor_flash_operations() >= second_cut;
                flash_power_loss();
                flash_power_up(false);
                bool all_old = true, all_new = true;
                for (uint32_t b : blocks) {
                    auto got = disk_read(b);
                    all_old &= got == block_of((uint8_t)b);
                    all_new &= got == block_of((uint8_t)(b + 100));
                }
                EXPECT_TRUE(all_old || all_new) << first_cut << " then " << second_cut;
                if (!cut_again) break;
                recoveries_cut++;
            }
        }
    EXPECT_GT(recoveries_cut, 0);
}

// A flush that cannot reach the chip answers EIO, leaves the drive dirty (the next flush tries again and
// fails again), and no later write is taken until the next power-up; what was flushed before stays.
TEST_F(FlashDevice, AFailedFlushIsReportedAndNothingIsMarkedWritten) {
    write(5, block_of(1));
    write(5, block_of(2));  // logged
    ASSERT_EQ(supervisor_flash_flush(), 0);
    write(5, block_of(3));
    nor_flash_arm_fault(nor_flash_fault::fail, 1);
    EXPECT_EQ(supervisor_flash_flush(), -HV_EIO);
    EXPECT_EQ(supervisor_flash_blockdev_ops.sync(nullptr), -HV_EIO);
    EXPECT_EQ(supervisor_flash_release_cache(), 1u);
    EXPECT_EQ(flash_write_blocks(nullptr, block_of(4).data(), 6, 1), -HV_EIO);
    flash_power_loss();
    flash_power_up(false);
    EXPECT_EQ(disk_read(5), block_of(2));
    EXPECT_EQ(disk_read(6), std::vector<uint8_t>(512, 0xFF));
    write(6, block_of(4));  // after a power-up the drive takes writes again
    EXPECT_EQ(supervisor_flash_flush(), 0);
    EXPECT_EQ(disk_read(6), block_of(4));
}

// More rewritten blocks than the log holds are committed in turn; all of them read back.
TEST_F(FlashDevice, AFullLogIsCommittedAndWritingGoesOn) {
    const uint32_t n = FLASH_LOG_MAX_BLOCKS * 2 + 10;
    for (uint32_t b = 1; b <= n; b++) write(b, block_of((uint8_t)b));
    ASSERT_EQ(supervisor_flash_flush(), 0);
    auto before = internal_flash_get_stats();
    for (uint32_t b = 1; b <= n; b++) write(b, block_of((uint8_t)(b + 1)));
    EXPECT_EQ(internal_flash_get_stats().early_commits - before.early_commits, 2u);
    ASSERT_EQ(supervisor_flash_flush(), 0);
    flash_power_loss();
    flash_power_up(false);
    for (uint32_t b = 1; b <= n; b++) ASSERT_EQ(disk_read(b), block_of((uint8_t)(b + 1))) << b;
}

TEST_F(FlashDevice, InitialisationWritesItsDiagnostics) {
    char path[] = "/tmp/flash-log-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(sim_log_open(path), 0);
    flash_power_up(true);
    std::vector<void *> hog;
    for (void *p; (p = port_malloc(256, false)) != nullptr;) hog.push_back(p);
    write(1, block_of(1));
    write(1, block_of(2));
    static_assert(BACK_BLOCKS == 16240);
    EXPECT_EQ(flash_write_blocks(nullptr, block_of(3).data(), BACK_BLOCKS + 1, 1), -HV_EIO);  // beyond the end
    for (void *p : hog) port_free(p);
    supervisor_flash_flush();
    sim_log_open("/dev/null");
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string log = ss.str();
    unlink(path);
    for (const char *line : {"hello from flash init\n", "flash area mcuboot id 0 device flash-controller@39000\n",
             "  2048 pages\n", "  2048 uniform pages\n", "setup flash\n", "  erase page size 4096\n",
             "  blocks per page 8\n", "error writing block 16240\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "in:\n" << log;
    }
}

}  // namespace
