// The simulated SD card answers SPI mode as the SD Association's physical layer standard describes it.
// Expected values come from that standard: its CRC examples, its register layouts and size formulas,
// its response and token formats; the host side here is written from the same tables, not from the model.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "sim/devices/sd_card.h"

namespace {

// An image in host memory.
class memory_image final : public sd_card_image {
public:
    explicit memory_image(std::vector<uint8_t> *bytes) : bytes_(bytes) {}
    uint64_t size() const override { return bytes_->size(); }
    int read(uint64_t offset, uint8_t *buf, size_t len) override {
        memcpy(buf, bytes_->data() + offset, len);
        return 0;
    }
    int write(uint64_t offset, const uint8_t *buf, size_t len) override {
        memcpy(bytes_->data() + offset, buf, len);
        return 0;
    }

private:
    std::vector<uint8_t> *bytes_;
};

// An image that claims a size without holding it: for the register tests of large cards.
class sized_image final : public sd_card_image {
public:
    explicit sized_image(uint64_t size) : size_(size) {}
    uint64_t size() const override { return size_; }
    int read(uint64_t, uint8_t *buf, size_t len) override {
        memset(buf, 0, len);
        return 0;
    }
    int write(uint64_t, const uint8_t *, size_t) override { return 0; }

private:
    uint64_t size_;
};

// The CRC7 byte of a frame, as the standard's table of examples gives them.
uint8_t frame_crc(uint8_t cmd, uint32_t arg) {
    uint8_t f[5] = {
        (uint8_t)(0x40 | cmd), (uint8_t)(arg >> 24), (uint8_t)(arg >> 16), (uint8_t)(arg >> 8), (uint8_t)arg};
    return (uint8_t)(sd_crc7(f, 5) << 1 | 1);
}

TEST(SdCrc, MatchesTheStandardsExamples) {
    EXPECT_EQ(frame_crc(0, 0), 0x95);      // CMD0
    EXPECT_EQ(frame_crc(8, 0x1AA), 0x87);  // CMD8, 2.7-3.6 V, pattern 0xAA
    EXPECT_EQ(frame_crc(17, 0), 0x55);     // CMD17, address 0: CRC7 0x2A
    const uint8_t response[5] = {0x11, 0x00, 0x00, 0x09, 0x00};
    EXPECT_EQ(sd_crc7(response, 5), 0x33);  // the response of CMD17
    std::vector<uint8_t> ones(512, 0xFF);
    EXPECT_EQ(sd_crc16(ones.data(), ones.size()), 0x7FA1);  // a block of 0xFF
    const uint8_t check[] = "123456789";
    EXPECT_EQ(sd_crc16(check, 9), 0x31C3);  // CRC-16/XMODEM check value
}

// The capacity in 512-byte blocks that a CSD describes, by the standard's formulas.
uint64_t csd_blocks(const uint8_t csd[16]) {
    switch (csd[0] >> 6) {
        case 0: {
            uint32_t read_bl_len = csd[5] & 0x0F;
            uint32_t c_size = (uint32_t)(csd[6] & 0x03) << 10 | (uint32_t)csd[7] << 2 | csd[8] >> 6;
            uint32_t c_size_mult = (uint32_t)(csd[9] & 0x03) << 1 | csd[10] >> 7;
            return ((uint64_t)c_size + 1) << (c_size_mult + 2) << read_bl_len >> 9;
        }
        case 1: {
            uint32_t c_size = (uint32_t)(csd[7] & 0x3F) << 16 | (uint32_t)csd[8] << 8 | csd[9];
            return ((uint64_t)c_size + 1) * 1024;
        }
        default:
            return 0;
    }
}

TEST(SdCardGeometry, TheCsdDescribesTheImageByTheStandardsFormulas) {
    struct Case {
        uint64_t bytes;
        sd_card_capacity capacity;
        uint64_t blocks;  // what the CSD can express of it
        uint8_t csd_version_bits;
    };
    const Case cases[] = {
        {1474560, sd_card_capacity::standard, 2880, 0},                  // a floppy's size
        {64ull << 20, sd_card_capacity::standard, 131072, 0},            // 64 MiB
        {1ull << 30, sd_card_capacity::standard, 2097152, 0},            // 1 GiB, 512-byte READ_BL_LEN
        {2ull << 30, sd_card_capacity::standard, 4194304, 0},            // 2 GiB needs READ_BL_LEN 10
        {(2ull << 30) + (1 << 20), sd_card_capacity::high, 4196352, 1},  // just above 2 GiB
        {15523840ull * 512, sd_card_capacity::high, 15523840, 1},        // C_SIZE 0x3B37
        {32ull << 30, sd_card_capacity::high, 67108864, 1},              // the largest SDHC
        {100000, sd_card_capacity::standard, 192, 0},                    // rounded down to what fits
    };
    for (const Case &c : cases) {
        sd_card_geometry g;
        ASSERT_EQ(sd_card_geometry_of(c.bytes, 2, &g), nullptr) << c.bytes;
        EXPECT_EQ(g.capacity, c.capacity) << c.bytes;
        EXPECT_EQ(g.blocks, c.blocks) << c.bytes;
        EXPECT_EQ(csd_blocks(g.csd), c.blocks) << c.bytes;
        EXPECT_EQ(g.csd[0] >> 6, c.csd_version_bits) << c.bytes;
        EXPECT_EQ(g.csd[15], (uint8_t)(sd_crc7(g.csd, 15) << 1 | 1)) << c.bytes;
        EXPECT_LE(g.blocks * 512, c.bytes) << c.bytes;
    }
    sd_card_geometry g;
    ASSERT_EQ(sd_card_geometry_of(15523840ull * 512, 2, &g), nullptr);
    EXPECT_EQ(g.csd[8] << 8 | g.csd[9], 0x3B37);
    EXPECT_NE(sd_card_geometry_of(1024, 2, &g), nullptr);
    EXPECT_NE(sd_card_geometry_of((32ull << 30) + 512, 2, &g), nullptr);
    EXPECT_NE(sd_card_geometry_of(4ull << 30, 1, &g), nullptr);
}

// A host on the card's bus, selected, at the identification clock until told otherwise.
class Host {
public:
    explicit Host(sd_card *card) : card_(card) {
        card_->set_bus(250000, true, true);
        card_->select(true);
    }
    uint8_t x(uint8_t b = 0xFF) { return card_->exchange(b); }
    void frame(uint8_t cmd, uint32_t arg, bool good_crc = true) {
        uint8_t crc = frame_crc(cmd, arg);
        const uint8_t f[6] = {(uint8_t)(0x40 | cmd), (uint8_t)(arg >> 24), (uint8_t)(arg >> 16), (uint8_t)(arg >> 8),
            (uint8_t)arg, good_crc ? crc : (uint8_t)(crc ^ 0x02)};
        for (uint8_t b : f) x(b);
    }
    // The first byte with bit 7 clear within 8 bytes (NCR), or -1.
    int response() {
        for (int i = 0; i < 8; i++) {
            uint8_t b = x();
            if (!(b & 0x80)) return b;
        }
        return -1;
    }
    int cmd(uint8_t cmd, uint32_t arg, bool good_crc = true) {
        frame(cmd, arg, good_crc);
        return response();
    }
    uint32_t word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++) v = v << 8 | x();
        return v;
    }
    // The first byte other than 0xFF within `limit` bytes (a token), or -1.
    int token(int limit = 64) {
        for (int i = 0; i < limit; i++) {
            uint8_t b = x();
            if (b != 0xFF) return b;
        }
        return -1;
    }
    // A data block of `len` bytes after its start token, checking its CRC16.
    bool block(uint8_t *buf, size_t len) {
        if (token() != 0xFE) return false;
        for (size_t i = 0; i < len; i++) buf[i] = x();
        uint16_t crc = (uint16_t)(x() << 8);
        crc |= x();
        return crc == sd_crc16(buf, len);
    }
    // Bytes of 0x00 before the card is ready again (0xFF), or -1 after `limit`.
    int busy(int limit = 4096) {
        for (int i = 0; i < limit; i++) {
            if (x() == 0xFF) return i;
        }
        return -1;
    }
    // Sends a data block with `token` and its CRC (wrong when asked), answering the data-response token.
    int send_block(uint8_t token_byte, const uint8_t *buf, bool good_crc = true) {
        x();
        x(token_byte);
        for (int i = 0; i < 512; i++) x(buf[i]);
        uint16_t crc = sd_crc16(buf, 512) ^ (good_crc ? 0 : 1);
        x((uint8_t)(crc >> 8));
        x((uint8_t)crc);
        return token();
    }
    // The start-up of a version-2 card: CMD0, CMD8, ACMD41 with HCS until ready; the number of ACMD41s.
    int start_v2() {
        for (int i = 0; i < 10; i++) x();
        EXPECT_EQ(cmd(0, 0), 0x01);
        EXPECT_EQ(cmd(8, 0x1AA), 0x01);
        EXPECT_EQ(word(), 0x000001AAu);
        for (int n = 1; n <= 20; n++) {
            EXPECT_EQ(cmd(55, 0), 0x01);
            if (cmd(41, 0x40000000) == 0) {
                card_->set_bus(8000000, true, true);
                return n;
            }
        }
        return -1;
    }

private:
    sd_card *card_;
};

class SdCardTest : public ::testing::Test {
protected:
    // A standard-capacity card of `blocks` blocks whose block n begins with n.
    void insert(size_t blocks, int version = 2) {
        card = sd_card(version);
        image.assign(blocks * 512, 0);
        for (size_t n = 0; n < blocks; n++) image[n * 512] = (uint8_t)n;
        ASSERT_EQ(card.insert(std::make_unique<memory_image>(&image)), nullptr);
    }
    std::vector<uint8_t> image;
    sd_card card;
};

TEST_F(SdCardTest, AVersionTwoCardStartsInSdModeAndAnswersTheStartupSequence) {
    insert(64);
    Host host(&card);
    EXPECT_EQ(host.cmd(0, 0, false), -1);  // in SD mode a CMD0 without its CRC is not heard
    EXPECT_EQ(host.cmd(17, 0), -1);
    EXPECT_EQ(host.cmd(0, 0), 0x01);
    EXPECT_EQ(host.cmd(8, 0x1AA, false), 0x09);  // CMD8's CRC is always checked: idle + com CRC error
    EXPECT_EQ(host.cmd(17, 0), 0x05);            // idle: idle + illegal command
    EXPECT_EQ(host.cmd(8, 0x1AA), 0x01);
    EXPECT_EQ(host.word(), 0x000001AAu);  // R7: voltage accepted, pattern echoed
    EXPECT_EQ(host.cmd(58, 0), 0x01);
    EXPECT_EQ(host.word(), 0x00FF8000u);  // OCR without the power-up bit
    EXPECT_EQ(host.cmd(41, 0), 0x05);     // CMD41 is an application command: without CMD55 it is illegal
    int polls = 0;
    while (polls < 10) {
        EXPECT_EQ(host.cmd(55, 0), 0x01);
        polls++;
        if (host.cmd(41, 0x40000000) == 0) break;
    }
    EXPECT_GT(polls, 1);
    EXPECT_LT(polls, 10);
    EXPECT_EQ(host.cmd(58, 0), 0x00);
    EXPECT_EQ(host.word(), 0x80FF8000u);  // powered up, standard capacity (CCS clear)
    EXPECT_EQ(card.capacity(), sd_card_capacity::standard);
}

TEST_F(SdCardTest, AVersionOneCardRejectsCmd8AndStartsWithAcmd41Alone) {
    insert(64, 1);
    Host host(&card);
    EXPECT_EQ(host.cmd(0, 0), 0x01);
    EXPECT_EQ(host.cmd(8, 0x1AA), 0x05);
    int r = -1;
    for (int i = 0; i < 10 && r != 0; i++) {
        EXPECT_EQ(host.cmd(55, 0), 0x01);
        r = host.cmd(41, 0);
    }
    EXPECT_EQ(r, 0);
    EXPECT_EQ(host.cmd(58, 0), 0x00);
    EXPECT_EQ(host.word() & 0xC0000000u, 0x80000000u);
}

TEST_F(SdCardTest, AHighCapacityCardStartsOnlyForAHostThatSetHcs) {
    sd_card big;
    ASSERT_EQ(big.insert(std::make_unique<sized_image>(4ull << 30)), nullptr);
    Host host(&big);
    EXPECT_EQ(host.cmd(0, 0), 0x01);
    EXPECT_EQ(host.cmd(8, 0x1AA), 0x01);
    host.word();
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(host.cmd(55, 0), 0x01);
        EXPECT_EQ(host.cmd(41, 0), 0x01) << i;  // HCS clear: stays idle for ever
    }
    EXPECT_EQ(host.cmd(0, 0), 0x01);
    EXPECT_GT(host.start_v2(), 0);
    EXPECT_EQ(host.cmd(58, 0), 0x00);
    EXPECT_EQ(host.word(), 0xC0FF8000u);  // CCS set
}

TEST_F(SdCardTest, TheIdentificationClockIsAtMost400kHz) {
    insert(64);
    Host host(&card);
    card.set_bus(8000000, true, true);
    EXPECT_EQ(host.cmd(0, 0), -1);
    card.set_bus(400000, false, true);  // mode 1 or 2: the card samples on the wrong edge
    EXPECT_EQ(host.cmd(0, 0), -1);
    card.set_bus(400000, true, true);
    EXPECT_EQ(host.cmd(0, 0), 0x01);
}

TEST_F(SdCardTest, ReadsRegistersAndSingleBlocksWithTheirCrc) {
    insert(64);
    Host host(&card);
    ASSERT_GT(host.start_v2(), 0);
    uint8_t csd[16];
    EXPECT_EQ(host.cmd(9, 0), 0x00);
    ASSERT_TRUE(host.block(csd, 16));
    EXPECT_EQ(csd_blocks(csd), 64u);
    uint8_t cid[16];
    EXPECT_EQ(host.cmd(10, 0), 0x00);
    ASSERT_TRUE(host.block(cid, 16));
    EXPECT_EQ(cid[15], (uint8_t)(sd_crc7(cid, 15) << 1 | 1));
    uint8_t buf[512];
    EXPECT_EQ(host.cmd(17, 5 * 512), 0x00);  // a standard-capacity card takes byte addresses
    ASSERT_TRUE(host.block(buf, 512));
    EXPECT_EQ(buf[0], 5);
    EXPECT_EQ(host.cmd(17, 5), 0x20);  // misaligned across a block boundary: address error
    EXPECT_EQ(host.cmd(16, 16), 0x00);
    EXPECT_EQ(host.cmd(17, 7 * 512), 0x00);  // a 16-byte block
    ASSERT_TRUE(host.block(buf, 16));
    EXPECT_EQ(buf[0], 7);
    EXPECT_EQ(host.cmd(16, 1024), 0x40);
    EXPECT_EQ(host.cmd(16, 512), 0x00);
    EXPECT_EQ(host.cmd(17, 64 * 512), 0x40);  // past the end: parameter error
    EXPECT_EQ(host.cmd(13, 0), 0x00);
    EXPECT_EQ(host.x(), 0x80);  // R2: out of range
    EXPECT_EQ(host.cmd(13, 0), 0x00);
    EXPECT_EQ(host.x(), 0x00);         // reading the status cleared it
    EXPECT_EQ(host.cmd(12, 0), 0x04);  // no stream to stop
}

TEST_F(SdCardTest, AHighCapacityCardTakesBlockNumbers) {
    sd_card big;
    class Blocks final : public sd_card_image {
    public:
        uint64_t size() const override { return 4ull << 30; }
        int read(uint64_t offset, uint8_t *buf, size_t len) override {
            memset(buf, 0, len);
            memcpy(buf, &offset, sizeof offset);  // each block says where it is
            return 0;
        }
        int write(uint64_t, const uint8_t *, size_t) override { return 0; }
    };
    ASSERT_EQ(big.insert(std::make_unique<Blocks>()), nullptr);
    Host host(&big);
    ASSERT_GT(host.start_v2(), 0);
    uint8_t buf[512];
    EXPECT_EQ(host.cmd(17, 7000000), 0x00);
    ASSERT_TRUE(host.block(buf, 512));
    uint64_t where;
    memcpy(&where, buf, sizeof where);
    EXPECT_EQ(where, 7000000ull * 512);
}

TEST_F(SdCardTest, AMultipleBlockReadStreamsUntilStopTransmission) {
    insert(64);
    Host host(&card);
    ASSERT_GT(host.start_v2(), 0);
    EXPECT_EQ(host.cmd(18, 10 * 512), 0x00);
    uint8_t buf[512];
    for (int n = 10; n < 13; n++) {
        ASSERT_TRUE(host.block(buf, 512)) << n;
        EXPECT_EQ(buf[0], n);
    }
    host.frame(12, 0);
    host.x();  // the stuff byte
    EXPECT_EQ(host.response(), 0x00);
    EXPECT_GT(host.busy(), 0);      // R1b
    EXPECT_EQ(host.token(16), -1);  // nothing more is sent
    EXPECT_EQ(host.cmd(18, 62 * 512), 0x00);
    ASSERT_TRUE(host.block(buf, 512));
    ASSERT_TRUE(host.block(buf, 512));
    EXPECT_EQ(host.token(), 0x08);  // the end of the card: out of range
    host.frame(12, 0);
    host.x();
    EXPECT_EQ(host.response(), 0x00);
}

TEST_F(SdCardTest, SingleAndMultipleBlockWritesAnswerDataResponsesAndBusy) {
    insert(64);
    Host host(&card);
    ASSERT_GT(host.start_v2(), 0);
    uint8_t data[512];
    memset(data, 0xA5, sizeof data);
    EXPECT_EQ(host.cmd(24, 3 * 512), 0x00);
    EXPECT_EQ(host.send_block(0xFE, data) & 0x1F, 0x05);
    EXPECT_GT(host.busy(), 0);
    EXPECT_EQ(image[3 * 512], 0xA5);
    EXPECT_EQ(host.cmd(24, 3 * 512 + 1), 0x20);  // writes are whole aligned blocks

    EXPECT_EQ(host.cmd(25, 20 * 512), 0x00);
    for (int n = 0; n < 3; n++) {
        data[0] = (uint8_t)(0x40 + n);
        EXPECT_EQ(host.send_block(0xFC, data) & 0x1F, 0x05);
        EXPECT_GT(host.busy(), 0);
        card.select(false);  // the write stays open across deselection
        card.select(true);
    }
    host.x(0xFD);
    host.x();  // Nbr
    EXPECT_GT(host.busy(), 0);
    for (int n = 0; n < 3; n++) EXPECT_EQ(image[(20 + n) * 512], 0x40 + n);
    EXPECT_EQ(image[23 * 512], 23);
    EXPECT_EQ(host.cmd(13, 0), 0x00);
    EXPECT_EQ(host.x(), 0x00);
    EXPECT_EQ(card.stats().blocks_written, 4u);
}

TEST_F(SdCardTest, WithCrcOnBadFramesAndBlocksAreRefused) {
    insert(64);
    Host host(&card);
    ASSERT_GT(host.start_v2(), 0);
    EXPECT_EQ(host.cmd(13, 0, false), 0x00);  // CRC off: not checked
    host.x();
    EXPECT_EQ(host.cmd(59, 1), 0x00);
    EXPECT_EQ(host.cmd(17, 0, false), 0x08);
    uint8_t data[512];
    memset(data, 0x3C, sizeof data);
    EXPECT_EQ(host.cmd(24, 4 * 512), 0x00);
    EXPECT_EQ(host.send_block(0xFE, data, false) & 0x1F, 0x0B);
    host.busy();
    EXPECT_EQ(image[4 * 512], 4);  // not stored
    EXPECT_EQ(host.cmd(24, 4 * 512), 0x00);
    EXPECT_EQ(host.send_block(0xFE, data) & 0x1F, 0x05);
    host.busy();
    EXPECT_EQ(image[4 * 512], 0x3C);
    EXPECT_EQ(host.cmd(59, 0), 0x00);
    EXPECT_EQ(host.cmd(13, 0, false), 0x00);
    EXPECT_EQ(card.stats().crc_errors, 2u);
}

TEST_F(SdCardTest, FaultsWriteErrorReadErrorTokenAndRemoval) {
    insert(64);
    sd_card_faults faults;
    faults.write_error = true;
    faults.read_error_block = 2;
    card.set_faults(faults);
    Host host(&card);
    ASSERT_GT(host.start_v2(), 0);
    uint8_t data[512] = {};
    EXPECT_EQ(host.cmd(25, 0), 0x00);
    EXPECT_EQ(host.send_block(0xFC, data) & 0x1F, 0x0D);
    host.busy();
    host.x(0xFD);
    host.x();
    host.busy();
    EXPECT_EQ(host.cmd(13, 0), 0x00);
    EXPECT_EQ(host.x(), 0x04);  // R2: error
    EXPECT_EQ(host.cmd(18, 0), 0x00);
    uint8_t buf[512];
    ASSERT_TRUE(host.block(buf, 512));
    EXPECT_EQ(host.token(), 0x04);  // the second block read: card ECC failed
    EXPECT_EQ(host.token(), -1);    // the stream halts
    host.frame(12, 0);
    host.x();
    EXPECT_EQ(host.response(), 0x00);

    insert(64);
    faults = sd_card_faults{};
    faults.remove_during_block = 2;
    card.set_faults(faults);
    Host again(&card);
    ASSERT_GT(again.start_v2(), 0);
    EXPECT_EQ(again.cmd(18, 0), 0x00);
    ASSERT_TRUE(again.block(buf, 512));
    EXPECT_EQ(again.token(), 0xFE);
    int ones = 0;
    for (int i = 0; i < 512; i++) ones += again.x() == 0xFF;
    EXPECT_GE(ones, 256);  // the second half of the block and everything after it
    EXPECT_FALSE(card.present());
    EXPECT_EQ(again.cmd(0, 0), -1);
}

TEST_F(SdCardTest, RemovalHalfwayThroughAWrittenBlockStoresNothingOfIt) {
    insert(64);
    sd_card_faults faults;
    faults.remove_during_block = 1;
    card.set_faults(faults);
    Host host(&card);
    ASSERT_GT(host.start_v2(), 0);
    uint8_t data[512];
    memset(data, 0x77, sizeof data);
    EXPECT_EQ(host.cmd(25, 9 * 512), 0x00);
    EXPECT_EQ(host.send_block(0xFC, data), -1);
    EXPECT_FALSE(card.present());
    EXPECT_EQ(image[9 * 512], 9);
}

}  // namespace
