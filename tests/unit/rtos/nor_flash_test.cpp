// The simulated NOR flash keeps the part's rules: programming clears bits only, erase restores a page.
#include <gtest/gtest.h>

#include <string.h>

#include "rtos/board.h"
#include "rtos/drivers/flash.h"
#include "rtos/storage/flash_map.h"
#include "sim/devices/nor_flash.h"

namespace {

// Checks the simulated chip's programming, erasing, range checks and injected faults through the
// ordinary flash driver calls. SetUp attaches the chip, powers it up and only then erases the
// first two pages, so a test finds 0xFF there whatever an earlier one wrote.
class NorFlash : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(nor_flash_attach(nullptr), 0);
        nor_flash_power_up();
        dev = board_flash_devices[0];
        ASSERT_TRUE(device_is_ready(dev));
        ASSERT_EQ(flash_erase(dev, 0, 2 * NOR_FLASH_PAGE_SIZE), 0);
    }
    const struct device *dev = nullptr;
};

TEST_F(NorFlash, ProgrammingOnlyClearsBits) {
    // Each byte ends as the AND of both writes: 0xF0 then 0x3C leaves 0x30, and 0xAA then 0x55
    // leaves 0x00.
    const uint8_t first[4] = {0xF0, 0x0F, 0xAA, 0xFF};
    const uint8_t second[4] = {0x3C, 0xFF, 0x55, 0x00};
    ASSERT_EQ(flash_write(dev, 100, first, 4), 0);
    ASSERT_EQ(flash_write(dev, 100, second, 4), 0);
    uint8_t got[4];
    ASSERT_EQ(flash_read(dev, 100, got, 4), 0);
    for (int i = 0; i < 4; i++) EXPECT_EQ(got[i], first[i] & second[i]) << i;
}

TEST_F(NorFlash, EraseRestoresExactlyOnePage) {
    uint8_t zeros[16] = {};
    // Eight bytes fall on either side of the page boundary, so erasing page 0 must restore the
    // first half and leave the second at zero.
    ASSERT_EQ(flash_write(dev, NOR_FLASH_PAGE_SIZE - 8, zeros, 16), 0);  // spans two pages
    ASSERT_EQ(flash_erase(dev, 0, NOR_FLASH_PAGE_SIZE), 0);
    uint8_t got[16];
    ASSERT_EQ(flash_read(dev, NOR_FLASH_PAGE_SIZE - 8, got, 16), 0);
    for (int i = 0; i < 8; i++) EXPECT_EQ(got[i], 0xFF);
    for (int i = 8; i < 16; i++) EXPECT_EQ(got[i], 0x00);
}

TEST_F(NorFlash, RefusesOutOfRangeAndMisalignedAccess) {
    uint8_t b[8];
    // Runs four bytes past the end; the last call of this test ends exactly at the end and is
    // accepted.
    EXPECT_EQ(flash_read(dev, NOR_FLASH_SIZE - 4, b, 8), -EINVAL);
    EXPECT_EQ(flash_write(dev, -1, b, 1), -EINVAL);
    EXPECT_EQ(flash_erase(dev, 512, NOR_FLASH_PAGE_SIZE), -EINVAL);
    EXPECT_EQ(flash_erase(dev, NOR_FLASH_SIZE, NOR_FLASH_PAGE_SIZE), -EINVAL);
    EXPECT_EQ(flash_read(dev, NOR_FLASH_SIZE - 8, b, 8), 0);
}

TEST_F(NorFlash, InjectedFailureAndPowerCut) {
    uint8_t zeros[8] = {};
    // The count picks the operation that fails, here the second from now. The fault is then used
    // up, so the third write succeeds.
    nor_flash_arm_fault(nor_flash_fault::fail, 2);
    EXPECT_EQ(flash_write(dev, 0, zeros, 8), 0);
    EXPECT_EQ(flash_write(dev, 8, zeros, 8), -EIO);  // the second operation fails, changing nothing
    EXPECT_EQ(flash_write(dev, 16, zeros, 8), 0);
    uint8_t got[24];
    ASSERT_EQ(flash_read(dev, 0, got, 24), 0);
    EXPECT_EQ(got[8], 0xFF);
    EXPECT_EQ(got[16], 0x00);

    // The next write stops after 4 of its 8 bytes. From then on even reads fail, until the chip is
    // powered up again.
    nor_flash_arm_fault(nor_flash_fault::cut_during, 1);
    EXPECT_EQ(flash_write(dev, 100, zeros, 8), -EIO);
    EXPECT_TRUE(nor_flash_power_cut());
    EXPECT_EQ(flash_read(dev, 0, got, 1), -EIO);
    nor_flash_power_up();
    ASSERT_EQ(flash_read(dev, 100, got, 8), 0);
    EXPECT_EQ(got[3], 0x00);  // the first half was programmed
    EXPECT_EQ(got[4], 0xFF);
}

TEST(FlashMap, NoAreaCoversTheDriveChip) {
    flash_area_foreach(
        [](const struct flash_area *fa, void *) {
            EXPECT_NE(flash_area_get_device(fa), board_flash_devices[0]) << flash_area_label(fa);
        },
        nullptr);
    EXPECT_EQ(flash_get_page_count(board_flash_devices[0]), NOR_FLASH_SIZE / NOR_FLASH_PAGE_SIZE);
    // The same value that the erase test reads back from an erased page.
    EXPECT_EQ(flash_get_parameters(board_flash_devices[0])->erase_value, 0xFF);
}

}  // namespace
