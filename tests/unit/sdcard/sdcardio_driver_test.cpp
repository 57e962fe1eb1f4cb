// The SD card driver against the simulated card on the board's SPI bus: start-up of each kind of card, the
// CSD's size, the multi-block write that streams across calls, and the bounded failures of a card that
// stops answering. The card's counters (its commands, its stop tokens) show what went over the wire.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "py/nlr.h"
#include "py/runtime.h"
#include "rtos/board.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-module/sdcardio/SDCard.h"
#include "sim/devices/sd_card_slot.h"
#include "sim/devices/spi_bus.h"
#include "supervisor/shared/tick.h"
#include "tests/unit/support/interpreter_fixture.h"

namespace {

// The card's chip select: D10 (P1_12).
constexpr int CS_PORT = 1, CS_PIN = 12;

// Calls the SD card driver's C functions directly against a simulated slot on the board's SPI bus.
// A test calls insert, which builds the image file, the slot and its bus attachment, and then
// construct, which runs the driver's start-up on it. Results are checked from three sides: return
// codes and fields of the driver's object, the slot's command counters, and bytes read straight
// from the image file. The bus is global state, so it is reset on both sides of each test.
class SdCardDriver : public InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        spi_bus_reset();
        common_hal_busio_spi_construct_from_device(&bus, &board_spi4);
        char dir_template[] = "/tmp/sdcard-test-XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        dir = dir_template;
    }
    void TearDown() override {
        // The bus was given a raw pointer to the slot, which the fixture owns, so the bus is reset
        // before the slot is destroyed.
        spi_bus_reset();
        slot.reset();
        unlink(image_path.c_str());
        rmdir(dir.c_str());
        InterpreterTest::TearDown();
    }

    // A card of `bytes` (sparse) in the slot; block n of the first `marked` begins with n's low byte.
    void insert(uint64_t bytes, int version = 2, sd_card_faults faults = {}, uint32_t marked = 64) {
        image_path = dir + "/card.img";
        int fd = open(image_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_LARGEFILE, 0644);
        ASSERT_GE(fd, 0);
        // The length is set without writing the contents, so a card of 4 GiB costs little disk
        // space. The 64 default markers reach offset 63 * 512 = 32256; a marker past `bytes` would
        // lengthen the file and change the card's size.
        ASSERT_EQ(ftruncate64(fd, (off64_t)bytes), 0);
        for (uint32_t n = 0; n < marked; n++) {
            uint8_t b = (uint8_t)n;
            ASSERT_EQ(pwrite64(fd, &b, 1, (off64_t)n * 512), 1);
        }
        close(fd);
        sd_card_slot_config config;
        config.image = image_path;
        config.version = version;
        slot = std::make_unique<sd_card_slot>("sd", board_pin{CS_PORT, CS_PIN}, config);
        ASSERT_EQ(slot->insert("", faults), "");
        ASSERT_EQ(spi_bus_attach(slot.get(), CS_PORT, CS_PIN), 0);
    }

    // Starts the card (persistently mounted: no program runs in this test); the exception's repr when the
    // constructor raised, else "".
    std::string construct() {
        // Clears what an earlier start left behind, since a test may construct twice on the same
        // object.
        memset(&card, 0, sizeof card);
        nlr_buf_t nlr;
        // nlr_push returns 0 when the handler is set and nonzero when a raise jumps back here.
        // Only the path without a raise calls nlr_pop, because the raise has already unlinked the
        // handler. The jump skips C++ destructors, so no object that needs one may live between
        // the two calls.
        if (nlr_push(&nlr) == 0) {
            common_hal_sdcardio_sdcard_construct(&card, &bus, &pin_P1_12, 8000000, true);
            nlr_pop();
            return "";
        }
        return repr((hv_obj_t)nlr.ret_val);
    }

    // Reads through its own descriptor, bypassing driver and card, so it shows what really reached
    // the file. Data of a write that is still open may need a sync or a closing command first.
    uint8_t image_byte(uint64_t offset) {
        int fd = open(image_path.c_str(), O_RDONLY | O_LARGEFILE);
        uint8_t b = 0;
        EXPECT_EQ(pread64(fd, &b, 1, (off64_t)offset), 1);
        close(fd);
        return b;
    }

    busio_spi_obj_t bus{};
    sdcardio_sdcard_obj_t card{};
    std::unique_ptr<sd_card_slot> slot;
    std::string dir, image_path;
};

TEST_F(SdCardDriver, AStandardCapacityCardIsByteAddressedAndSizedByItsCsd) {
    insert(64u << 20);
    ASSERT_EQ(construct(), "");
    // cdv is the factor from block number to card address: here block 5 is sent as 5 * 512 = 2560.
    // The size is 67108864 / 512 = 131072 sectors.
    EXPECT_EQ(card.cdv, 512);
    EXPECT_EQ(card.sectors, 131072u);
    EXPECT_EQ(card.baudrate, 8000000);
    std::vector<uint8_t> buf(3 * 512);
    ASSERT_EQ(sdcardio_sdcard_readblocks(&card, buf.data(), 5, 1), 0);
    EXPECT_EQ(buf[0], 5);
    ASSERT_EQ(sdcardio_sdcard_readblocks(&card, buf.data(), 20, 3), 0);
    EXPECT_EQ(buf[0], 20);
    EXPECT_EQ(buf[512], 21);
    EXPECT_EQ(buf[1024], 22);
    // The single block went out as CMD17, the three blocks as one CMD18 ended by one CMD12.
    EXPECT_EQ(slot->stats().by_command[17], 1u);
    EXPECT_EQ(slot->stats().by_command[18], 1u);
    EXPECT_EQ(slot->stats().by_command[12], 1u);
}

TEST_F(SdCardDriver, BlocksPastTheEndAreRefusedRatherThanWrappedToTheStart) {
    insert(8u << 20);
    ASSERT_EQ(construct(), "");
    std::vector<uint8_t> buf(2 * 512, 0xEE);
    // 8388608 * 512 is 2^32: as a byte address it would be block 0.
    for (uint32_t block : {16384u, 16383u, 8388608u, 0xFFFFFFFFu}) {
        EXPECT_EQ(sdcardio_sdcard_writeblocks(&card, buf.data(), block, 2), -HV_EIO) << block;
        EXPECT_EQ(sdcardio_sdcard_readblocks(&card, buf.data(), block, 2), -HV_EIO) << block;
    }
    // The markers of blocks 0 and 1 survive, where a wrapped write would have left 0xEE. No CMD25
    // was counted either, so the refusal comes before the write command.
    EXPECT_EQ(image_byte(0), 0);
    EXPECT_EQ(image_byte(512), 1);
    EXPECT_EQ(slot->stats().by_command[25], 0u);
    // 16382 + 2 = 16384 ends exactly at the last block, so it is accepted.
    EXPECT_EQ(sdcardio_sdcard_writeblocks(&card, buf.data(), 16382, 2), 0);
}

TEST_F(SdCardDriver, AVersionOneCardAnswersCmd8AsIllegalAndStaysByteAddressed) {
    insert(16u << 20, 1);
    ASSERT_EQ(construct(), "");
    EXPECT_EQ(card.cdv, 512);
    EXPECT_EQ(card.sectors, 32768u);
    std::vector<uint8_t> buf(512);
    ASSERT_EQ(sdcardio_sdcard_readblocks(&card, buf.data(), 7, 1), 0);
    EXPECT_EQ(buf[0], 7);
}

TEST_F(SdCardDriver, AHighCapacityCardUsesBlockNumbersAsAddresses) {
    insert(4ull << 30);
    ASSERT_EQ(construct(), "");
    // A factor of 1 sends the block number itself as the address.
    EXPECT_EQ(card.cdv, 1);
    EXPECT_EQ(card.sectors, 8388608u);
    std::vector<uint8_t> buf(512, 0x5A);
    ASSERT_EQ(sdcardio_sdcard_writeblocks(&card, buf.data(), 8000000, 1), 0);
    // A write may leave its CMD25 open, so it is synced before the file is inspected.
    ASSERT_EQ(common_hal_sdcardio_sdcard_sync(&card), 0);
    EXPECT_EQ(image_byte(8000000ull * 512 + 17), 0x5A);
    std::vector<uint8_t> back(512);
    ASSERT_EQ(sdcardio_sdcard_readblocks(&card, back.data(), 8000000, 1), 0);
    EXPECT_EQ(back, buf);
}

TEST_F(SdCardDriver, TheVersionTwoCsdGivesCSizePlusOneTimes1024Blocks) {
    insert(15523840ull * 512);  // C_SIZE 0x3B37
    ASSERT_EQ(construct(), "");
    // 0x3B37 is 15159, and (15159 + 1) * 1024 = 15523840.
    EXPECT_EQ(card.sectors, 15523840u);
}

TEST_F(SdCardDriver, ConsecutiveWritesStreamIntoOneCmd25UntilAnotherBlockIsWritten) {
    insert(8u << 20);
    ASSERT_EQ(construct(), "");
    std::vector<uint8_t> buf(512, 0x11);
    ASSERT_EQ(sdcardio_sdcard_writeblocks(&card, buf.data(), 10, 1), 0);
    ASSERT_EQ(sdcardio_sdcard_writeblocks(&card, buf.data(), 11, 1), 0);
    EXPECT_EQ(slot->stats().by_command[25], 1u);
    EXPECT_EQ(slot->stats().stop_tokens, 0u);
    EXPECT_TRUE(card.in_cmd25);
    // Block 20 does not follow 11, so the driver ends the open stream with a stop token and starts
    // a second CMD25.
    ASSERT_EQ(sdcardio_sdcard_writeblocks(&card, buf.data(), 20, 1), 0);
    EXPECT_EQ(slot->stats().by_command[25], 2u);
    EXPECT_EQ(slot->stats().stop_tokens, 1u);
    std::vector<uint8_t> back(512);
    ASSERT_EQ(sdcardio_sdcard_readblocks(&card, back.data(), 11, 1), 0);  // a read closes the write first
    EXPECT_EQ(slot->stats().stop_tokens, 2u);
    EXPECT_EQ(back, buf);
    EXPECT_FALSE(card.in_cmd25);
    // Offset 100 is clear of the marker in byte 0 and was zero before, so 0x11 can only come from
    // the writes.
    for (int block : {10, 11, 20}) EXPECT_EQ(image_byte(block * 512u + 100), 0x11) << block;
    common_hal_sdcardio_sdcard_deinit(&card);
    EXPECT_TRUE(common_hal_sdcardio_sdcard_deinited(&card));
    EXPECT_EQ(sdcardio_sdcard_readblocks(&card, back.data(), 1, 1), -HV_ETIMEDOUT);
}

TEST_F(SdCardDriver, AnEmptySlotIsNoSdCard) {
    insert(8u << 20);
    slot->remove();
    uint64_t start = supervisor_ticks_ms64();
    EXPECT_EQ(construct(), "OSError('no SD card',)");
    EXPECT_LT(supervisor_ticks_ms64() - start, 10000u);
    // A failed start must leave the object deinitialised, not half built.
    EXPECT_TRUE(common_hal_sdcardio_sdcard_deinited(&card));
}

TEST_F(SdCardDriver, CardFaultsEndOperationsWithErrorsInBoundedTime) {
    sd_card_faults faults;
    faults.write_error = true;
    faults.read_error_block = 3;
    insert(8u << 20, 2, faults);
    ASSERT_EQ(construct(), "");
    std::vector<uint8_t> buf(4 * 512);
    EXPECT_EQ(sdcardio_sdcard_writeblocks(&card, buf.data(), 4, 2), -HV_EIO);
    // The driver closes the stream itself after the refused block, with one stop token, which
    // leaves the card able to take the reads below.
    EXPECT_FALSE(card.in_cmd25);
    EXPECT_EQ(slot->stats().stop_tokens, 1u);
    // read_error_block counts blocks read since the insertion, not block numbers. This read is the
    // first, the next call gets the second and fails on the third, and the last call is past the
    // fault.
    EXPECT_EQ(sdcardio_sdcard_readblocks(&card, buf.data(), 0, 1), 0);        // block read 1
    EXPECT_EQ(sdcardio_sdcard_readblocks(&card, buf.data(), 0, 4), -HV_EIO);  // 2, then the error token
    EXPECT_EQ(sdcardio_sdcard_readblocks(&card, buf.data(), 0, 2), 0);        // the card still works

    faults = sd_card_faults{};
    faults.remove_during_block = 2;
    slot->insert("", faults);
    ASSERT_EQ(construct(), "");
    uint64_t start = supervisor_ticks_ms64();
    // The card vanishes during this read, so both calls talk to an empty slot, and together they
    // have to give up within ten seconds.
    EXPECT_EQ(sdcardio_sdcard_readblocks(&card, buf.data(), 0, 4), -HV_EIO);
    EXPECT_EQ(sdcardio_sdcard_writeblocks(&card, buf.data(), 0, 1), -HV_EIO);
    EXPECT_LT(supervisor_ticks_ms64() - start, 10000u);
}

TEST_F(SdCardDriver, BetweenRunsACardNotMountedPersistentlyRefusesBlockOperations) {
    insert(8u << 20);
    ASSERT_EQ(construct(), "");
    // construct passes true for this flag, so start-up works; it is cleared afterwards to reach
    // the check in the block operations. The zero count of CMD17 shows that the read is refused
    // before its command is sent.
    card.persistent_mount = false;  // no program runs here
    std::vector<uint8_t> buf(512);
    EXPECT_EQ(sdcardio_sdcard_readblocks(&card, buf.data(), 0, 1), -HV_ETIMEDOUT);
    EXPECT_EQ(sdcardio_sdcard_writeblocks(&card, buf.data(), 0, 1), -HV_ETIMEDOUT);
    EXPECT_EQ(slot->stats().by_command[17], 0u);
}

}  // namespace
