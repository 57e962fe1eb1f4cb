// The SD card driver: command frames, the start-up sequence, CSD decoding, block reads and writes with
// their tokens and busy waits.
#include "shared-module/sdcardio/SDCard.h"

#include <string.h>

#include "py/argcheck.h"
#include "py/hv_errno.h"
#include "py/runtime.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "supervisor/next_code.h"
#include "supervisor/shared/tick.h"

namespace {

constexpr int32_t START_BAUDRATE = 250000;
constexpr uint32_t LOCK_TIMEOUT_MS = 250;
constexpr uint32_t READY_TIMEOUT_MS = 300;
constexpr uint32_t RESPONSE_TIMEOUT_MS = 500;
constexpr uint32_t INIT_TIMEOUT_MS = 500;
constexpr uint32_t INIT_POLL_MS = 50;
constexpr int GO_IDLE_TRIES = 5;
constexpr uint32_t BLOCK = 512;

constexpr uint8_t TOKEN_DATA = 0xFE;         // a block read, or the block of a single write
constexpr uint8_t TOKEN_MULTI_WRITE = 0xFC;  // each block of a multi-block write
constexpr uint8_t TOKEN_STOP_TRAN = 0xFD;    // ends a multi-block write
constexpr uint8_t DATA_RESPONSE_MASK = 0x1F;
constexpr uint8_t DATA_ACCEPTED = 0x05;

constexpr uint8_t R1_IDLE = 0x01;
constexpr uint8_t R1_IDLE_ILLEGAL_COMMAND = 0x05;
constexpr uint32_t CMD8_ARG = 0x1AA;         // 2.7-3.6 V, check pattern 0xAA
constexpr uint32_t ACMD41_HCS = 0x40000000;  // the host takes high-capacity cards
constexpr uint8_t OCR0_CCS = 0x40;           // card capacity status, in the OCR's first byte

// What the host clocks out while it reads.
struct ones_t {
    uint8_t bytes[BLOCK];
    constexpr ones_t() : bytes() {
        for (uint8_t &b : bytes) b = 0xFF;
    }
};
constexpr ones_t ones;

uint8_t crc7(const uint8_t *data, size_t len) {
    uint8_t crc = 0;
    for (size_t i = 0; i < len; i++) {
        uint8_t d = data[i];
        for (int bit = 0; bit < 8; bit++) {
            crc = (uint8_t)(crc << 1);
            if ((crc ^ d) & 0x80) crc ^= 0x09;
            d = (uint8_t)(d << 1);
        }
    }
    return crc & 0x7F;
}

void set_cs(sdcardio_sdcard_obj_t *self, bool level) { common_hal_digitalio_digitalinout_set_value(self->cs, level); }

bool spi_write(sdcardio_sdcard_obj_t *self, const uint8_t *buf, size_t len) {
    return common_hal_busio_spi_write(self->bus, buf, len);
}

// Reads while clocking out 0xFF, which the card takes as no command.
bool spi_read(sdcardio_sdcard_obj_t *self, uint8_t *buf, size_t len) {
    while (len > 0) {
        size_t n = len < BLOCK ? len : BLOCK;
        if (!common_hal_busio_spi_transfer(self->bus, ones.bytes, buf, n)) return false;
        buf += n;
        len -= n;
    }
    return true;
}

// Takes the bus for an operation: locked, configured for this card, chip select low. False when the card
// is deinitialised, the lock is not had within 250 ms, or no program runs and the card is not mounted
// persistently.
bool lock_bus(sdcardio_sdcard_obj_t *self) {
    if (common_hal_sdcardio_sdcard_deinited(self)) return false;
    if (!common_hal_busio_spi_wait_for_lock(self->bus, LOCK_TIMEOUT_MS)) return false;
    if (!vm_is_running() && !self->persistent_mount) {
        common_hal_busio_spi_unlock(self->bus);
        return false;
    }
    common_hal_busio_spi_configure(self->bus, (uint32_t)self->baudrate, 0, 0, 8);
    set_cs(self, false);
    return true;
}

// Ends every operation: chip select high, one byte clocked so the card lets go of MISO, the bus unlocked.
void release_bus(sdcardio_sdcard_obj_t *self) {
    set_cs(self, true);
    spi_write(self, ones.bytes, 1);
    common_hal_busio_spi_unlock(self->bus);
}

// Reads single bytes until (byte & mask) == response (or, with not_match, until it differs); the byte, or
// -1 when `timeout_ms` pass first or the bus fails.
int wait_for_masked_response(
    sdcardio_sdcard_obj_t *self, uint8_t mask, uint8_t response, bool not_match, uint32_t timeout_ms) {
    uint64_t deadline = supervisor_ticks_ms64() + timeout_ms;
    do {
        uint8_t b;
        if (!spi_read(self, &b, 1)) return -1;
        if (((b & mask) == response) != not_match) return b;
    } while (supervisor_ticks_ms64() < deadline);
    return -1;
}

int wait_for_ready(sdcardio_sdcard_obj_t *self) {
    return wait_for_masked_response(self, 0xFF, 0xFF, false, READY_TIMEOUT_MS);
}

int wait_for_response(sdcardio_sdcard_obj_t *self, uint8_t response) {
    return wait_for_masked_response(self, 0xFF, response, false, RESPONSE_TIMEOUT_MS);
}

// Closes an open multi-block write: the stop token, the byte before busy, then the card's busy (0x00).
int stop_multi_write(sdcardio_sdcard_obj_t *self) {
    self->in_cmd25 = false;
    const uint8_t stop[2] = {TOKEN_STOP_TRAN, 0xFF};
    spi_write(self, stop, sizeof stop);
    return wait_for_masked_response(self, 0xFF, 0x00, false, RESPONSE_TIMEOUT_MS) < 0 ? -HV_EIO : 0;
}

// Sends a command and answers its R1 (or a negative error number). With `response`, also reads
// `response_len` bytes after R1: for a data block, after its start token, dropping its CRC.
int cmd(sdcardio_sdcard_obj_t *self, uint8_t command, uint32_t argument, uint8_t *response, size_t response_len,
    bool data_block, bool wait) {
    if (self->in_cmd25 && stop_multi_write(self) != 0) return -HV_EIO;
    uint8_t frame[6] = {(uint8_t)(0x40 | command), (uint8_t)(argument >> 24), (uint8_t)(argument >> 16),
        (uint8_t)(argument >> 8), (uint8_t)argument, 0};
    frame[5] = (uint8_t)(crc7(frame, 5) << 1 | 1);
    if (wait && wait_for_ready(self) < 0) return -HV_ETIMEDOUT;
    if (!spi_write(self, frame, sizeof frame)) return -HV_EIO;
    int r1 = wait_for_masked_response(self, 0x80, 0x00, false, RESPONSE_TIMEOUT_MS);
    if (r1 < 0) return -HV_EIO;
    if (response == nullptr) return r1;
    if (data_block && wait_for_response(self, TOKEN_DATA) < 0) return -HV_EIO;
    if (!spi_read(self, response, response_len)) return -HV_EIO;
    if (data_block) {
        uint8_t crc[2];
        if (!spi_read(self, crc, sizeof crc)) return -HV_EIO;
    }
    return r1;
}

// An R1 other than 0 is a refusal; block operations answer it as an I/O error.
int block_result(int r1) { return r1 > 0 ? -HV_EIO : r1; }

// CMD55 then ACMD41 until the card leaves the idle state, for at most 500 ms; `poll_ms` between tries.
bool start_initialisation(sdcardio_sdcard_obj_t *self, uint32_t argument, uint32_t poll_ms, bool read_ocr) {
    uint64_t deadline = supervisor_ticks_ms64() + INIT_TIMEOUT_MS;
    while (supervisor_ticks_ms64() < deadline) {
        if (poll_ms != 0) supervisor_delay_ms(poll_ms);
        if (read_ocr) {
            uint8_t ocr[4];
            cmd(self, 58, 0, ocr, sizeof ocr, false, true);
        }
        cmd(self, 55, 0, nullptr, 0, false, true);
        if (cmd(self, 41, argument, nullptr, 0, false, true) == 0) return true;
    }
    return false;
}

// The card's capacity in 512-byte blocks from its CSD, or 0 for a CSD structure this driver does not read.
uint32_t csd_sectors(const uint8_t csd[16]) {
    switch (csd[0] >> 6) {
        case 1: {
            // CSD version 2: (C_SIZE + 1) * 512 KiB; the 16 bits in bytes 8-9 cover cards up to 32 GiB.
            uint32_t c_size = (uint32_t)csd[8] << 8 | csd[9];
            return (c_size + 1) * 1024;
        }
        case 0: {
            uint32_t read_bl_len = csd[5] & 0x0F;
            uint32_t c_size = (uint32_t)(csd[6] & 0x03) << 10 | (uint32_t)csd[7] << 2 | csd[8] >> 6;
            uint32_t c_size_mult = (uint32_t)(csd[9] & 0x03) << 1 | csd[10] >> 7;
            return (uint32_t)((((uint64_t)c_size + 1) << (c_size_mult + 2) << read_bl_len) / BLOCK);
        }
        default:
            return 0;
    }
}

// The start-up after the wake-up clocks, with chip select low. Null, or the message of the failing step.
hv_rom_error_text_t init_card(sdcardio_sdcard_obj_t *self) {
    bool idle = false;
    for (int i = 0; i < GO_IDLE_TRIES && !idle; i++) {
        idle = cmd(self, 0, 0, nullptr, 0, false, true) == R1_IDLE;
    }
    if (!idle) return HV_ERROR_TEXT("no SD card");

    uint8_t r7[4];
    int r = cmd(self, 8, CMD8_ARG, r7, sizeof r7, false, true);
    if (r == R1_IDLE) {
        if (!start_initialisation(self, ACMD41_HCS, INIT_POLL_MS, true)) {
            return HV_ERROR_TEXT("timeout waiting for v2 card");
        }
        uint8_t ocr[4];
        if (cmd(self, 58, 0, ocr, sizeof ocr, false, true) == 0 && (ocr[0] & OCR0_CCS)) self->cdv = 1;
    } else if (r == R1_IDLE_ILLEGAL_COMMAND) {
        // A version-1 card. CMD41 is an application command: each goes after CMD55, as for version 2.
        if (!start_initialisation(self, 0, 0, false)) return HV_ERROR_TEXT("timeout waiting for v1 card");
    } else {
        return HV_ERROR_TEXT("couldn't determine SD card version");
    }

    uint8_t csd[16];
    if (cmd(self, 9, 0, csd, sizeof csd, true, true) != 0) return HV_ERROR_TEXT("no response from SD card");
    self->sectors = csd_sectors(csd);
    if (self->sectors == 0) return HV_ERROR_TEXT("SD card CSD format not supported");

    if (cmd(self, 16, BLOCK, nullptr, 0, false, true) != 0) return HV_ERROR_TEXT("can't set 512 block size");
    return nullptr;
}

void release_cs(sdcardio_sdcard_obj_t *self) {
    if (self->own_cs && self->cs != nullptr) common_hal_digitalio_digitalinout_deinit(self->cs);
    self->cs = nullptr;
    self->own_cs = false;
}

// CMD18's stop: CMD12, whose response may follow a stuff byte; bytes are read until the R1 of 0 comes.
int stop_transmission(sdcardio_sdcard_obj_t *self) {
    int r = cmd(self, 12, 0, nullptr, 0, false, false);
    if (r == 0) return 0;
    if (r < 0) return r;
    return wait_for_masked_response(self, 0xFF, 0x00, false, RESPONSE_TIMEOUT_MS) < 0 ? -HV_EIO : 0;
}

int read_multiple(sdcardio_sdcard_obj_t *self, uint8_t *buf, uint32_t start_block, uint32_t nblocks) {
    int r = cmd(self, 18, start_block * (uint32_t)self->cdv, nullptr, 0, false, true);
    if (r != 0) return block_result(r);
    for (uint32_t i = 0; i < nblocks && r == 0; i++) {
        uint8_t crc[2];
        if (wait_for_response(self, TOKEN_DATA) < 0 || !spi_read(self, buf, BLOCK) || !spi_read(self, crc, 2)) {
            r = -HV_EIO;
        }
        buf += BLOCK;
    }
    int stop = stop_transmission(self);
    return r != 0 ? r : stop;
}

int write_blocks(sdcardio_sdcard_obj_t *self, const uint8_t *buf, uint32_t start_block, uint32_t nblocks) {
    if (!self->in_cmd25 || start_block != self->next_block) {
        int r = cmd(self, 25, start_block * (uint32_t)self->cdv, nullptr, 0, false, true);
        if (r != 0) return block_result(r);
        self->in_cmd25 = true;
        self->next_block = start_block;
    }
    for (uint32_t i = 0; i < nblocks; i++) {
        if (wait_for_ready(self) < 0) return -HV_ETIMEDOUT;
        const uint8_t token = TOKEN_MULTI_WRITE;
        if (!spi_write(self, &token, 1) || !spi_write(self, buf, BLOCK) || !spi_write(self, ones.bytes, 2)) {
            self->in_cmd25 = false;
            return -HV_EIO;
        }
        int response = wait_for_masked_response(self, 0x11, 0x01, false, RESPONSE_TIMEOUT_MS);
        // The card is busy after a refused block too, and takes no stop token until it is done.
        wait_for_masked_response(self, 0xFF, 0x00, true, RESPONSE_TIMEOUT_MS);
        if (response < 0 || (response & DATA_RESPONSE_MASK) != DATA_ACCEPTED) {
            stop_multi_write(self);
            return -HV_EIO;
        }
        buf += BLOCK;
        self->next_block++;
    }
    return 0;
}

}  // namespace

void common_hal_sdcardio_sdcard_construct(sdcardio_sdcard_obj_t *self, busio_spi_obj_t *bus, const mcu_pin_obj_t *cs,
    int32_t baudrate, bool persistent_mount) {
    self->bus = bus;
    self->persistent_mount = persistent_mount;
    self->cs = &self->cs_line;
    self->cs_line.base.type = &digitalio_digitalinout_type;
    common_hal_digitalio_digitalinout_construct(self->cs, cs);
    common_hal_digitalio_digitalinout_switch_to_output(self->cs, true, DRIVE_MODE_PUSH_PULL);
    self->own_cs = true;
    self->cdv = BLOCK;
    self->baudrate = START_BAUDRATE;
    self->sectors = 0;
    self->in_cmd25 = false;
    if (!lock_bus(self)) {
        release_cs(self);
        self->bus = nullptr;
        hv_raise_OSError(HV_EAGAIN);
    }
    // At least 74 clocks with chip select high wake the card, then the card is selected for its commands.
    set_cs(self, true);
    for (int i = 0; i < 10; i++) spi_write(self, ones.bytes, 1);
    set_cs(self, false);
    hv_rom_error_text_t failure = init_card(self);
    release_bus(self);
    if (failure != nullptr) {
        release_cs(self);
        self->bus = nullptr;
        hv_raise_OSError_msg(failure);
    }
    self->baudrate = baudrate;
}

bool common_hal_sdcardio_sdcard_deinited(sdcardio_sdcard_obj_t *self) {
    return self->bus == nullptr || common_hal_busio_spi_deinited(self->bus);
}

void common_hal_sdcardio_sdcard_check_for_deinit(sdcardio_sdcard_obj_t *self) {
    if (common_hal_sdcardio_sdcard_deinited(self)) raise_deinited_error();
}

void common_hal_sdcardio_sdcard_deinit(sdcardio_sdcard_obj_t *self) {
    if (self->bus == nullptr) return;
    common_hal_sdcardio_sdcard_sync(self);
    self->bus = nullptr;
    release_cs(self);
}

uint32_t common_hal_sdcardio_sdcard_get_blockcount(sdcardio_sdcard_obj_t *self) {
    common_hal_sdcardio_sdcard_check_for_deinit(self);
    return self->sectors;
}

int common_hal_sdcardio_sdcard_sync(sdcardio_sdcard_obj_t *self) {
    if (!lock_bus(self)) return -HV_ETIMEDOUT;
    int r = self->in_cmd25 ? stop_multi_write(self) : 0;
    release_bus(self);
    return r;
}

// Whether the blocks lie on the card. A byte-addressed card's address is start_block * 512 in 32 bits: a
// block past the card's end would wrap around to one at its start.
bool on_card(sdcardio_sdcard_obj_t *self, uint32_t start_block, uint32_t nblocks) {
    return start_block < self->sectors && nblocks <= self->sectors - start_block;
}

int sdcardio_sdcard_readblocks(sdcardio_sdcard_obj_t *self, uint8_t *buf, uint32_t start_block, uint32_t nblocks) {
    if (!on_card(self, start_block, nblocks)) return -HV_EIO;
    if (!lock_bus(self)) return -HV_ETIMEDOUT;
    int r;
    if (nblocks == 1) {
        r = block_result(cmd(self, 17, start_block * (uint32_t)self->cdv, buf, BLOCK, true, true));
    } else {
        r = read_multiple(self, buf, start_block, nblocks);
    }
    release_bus(self);
    return r;
}

int sdcardio_sdcard_writeblocks(
    sdcardio_sdcard_obj_t *self, const uint8_t *buf, uint32_t start_block, uint32_t nblocks) {
    if (!on_card(self, start_block, nblocks)) return -HV_EIO;
    if (!lock_bus(self)) return -HV_ETIMEDOUT;
    int r = write_blocks(self, buf, start_block, nblocks);
    release_bus(self);
    return r;
}

namespace {

sdcardio_sdcard_obj_t *card_of(void *ctx) { return (sdcardio_sdcard_obj_t *)ctx; }

int blockdev_read(void *ctx, uint8_t *buf, uint32_t block, uint32_t count) {
    return sdcardio_sdcard_readblocks(card_of(ctx), buf, block, count);
}

int blockdev_write(void *ctx, const uint8_t *buf, uint32_t block, uint32_t count) {
    return sdcardio_sdcard_writeblocks(card_of(ctx), buf, block, count);
}

int blockdev_sync(void *ctx) { return common_hal_sdcardio_sdcard_sync(card_of(ctx)); }

int blockdev_count(void *ctx, uint32_t *blocks) {
    *blocks = common_hal_sdcardio_sdcard_get_blockcount(card_of(ctx));
    return 0;
}

int blockdev_block_size(void *, uint32_t *bytes) {
    *bytes = BLOCK;
    return 0;
}

// Deinitialising the device syncs the card; nothing else is offered.
int blockdev_ioctl(void *ctx, hv_vfs_blockdev_ioctl_t op, uint32_t) {
    if (op == hv_vfs_blockdev_ioctl_t::DEINIT) return common_hal_sdcardio_sdcard_sync(card_of(ctx));
    return -HV_EOPNOTSUPP;
}

}  // namespace

const hv_vfs_blockdev_ops_t sdcardio_blockdev_ops = {
    blockdev_read, blockdev_write, blockdev_sync, blockdev_count, blockdev_block_size, blockdev_ioctl};
